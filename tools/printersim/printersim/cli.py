"""Command line: run a simulated printer behind a COM port, or decode streams."""
import argparse
import os
import signal
import sys
import threading

from .decoder import decode_stream
from .sim import PrinterSim


def _int(text):
    return int(text, 0)


def _pace(text):
    count, _, seconds = text.partition(':')
    return int(count), float(seconds)


def _answer(text):
    cmd, _, byte = text.partition('=')
    return _int(cmd), _int(byte)


def run(args):
    sim = PrinterSim(
        model=args.model, com=args.com, prefix=args.prefix, baud=args.baud,
        speed_rule=not args.no_speed_rule, out_dir=args.out, log_path=args.log,
        option_byte=args.option_byte, firmware=args.firmware,
        answers=dict(args.answer or []), model_code=args.model_code,
        busy_status=not args.no_busy_status, label_timeout=args.label_timeout,
        error_holds_input=args.hold_line, png=args.png,
        silent_after=args.silent_after, pace=args.pace, xoff=args.xoff)
    if args.paper_out_after is not None:
        sim.paper_out(args.paper_out_after, args.recover_after)
    if args.cover_open_after is not None:
        sim.cover_open(args.cover_open_after, args.recover_after)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    signal.signal(signal.SIGINT, lambda *a: done.set())
    sim.start()
    print('ready %s%s' % (sim.slave_path, ' as ' + sim.link if sim.link else ''), flush=True)
    if args.control:
        threading.Thread(target=_control_loop, args=(sim, args.control, done), daemon=True).start()
    done.wait()
    sim.stop()
    print('%d labels' % len(sim.labels), flush=True)
    return 0


def _control_loop(sim, path, done):
    """Reads control lines from a named pipe: paper-out [T], cover-open [T],
    error BITS, clear [BITS], quit."""
    if not os.path.exists(path):
        os.mkfifo(path)
    while not done.is_set():
        with open(path) as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                cmd, rest = words[0], words[1:]
                t = float(rest[0]) if rest else None
                if cmd == 'paper-out':
                    sim.paper_out(0, t)
                elif cmd == 'cover-open':
                    sim.cover_open(0, t)
                elif cmd == 'error':
                    sim.set_error(_int(rest[0]))
                elif cmd == 'clear':
                    sim.clear_error(_int(rest[0]) if rest else 0x2F)
                elif cmd == 'quit':
                    done.set()


def decode(args):
    for path in args.files:
        data = open(path, 'rb').read()
        labels = decode_stream(data, args.model)
        base = os.path.splitext(os.path.basename(path))[0]
        for i, lab in enumerate(labels, 1):
            out = os.path.join(args.out or os.path.dirname(path) or '.',
                               '%s_%d.%s' % (base, i, 'png' if args.png else 'pbm'))
            lab.save(out)
            print('%s: label %d, %dx%d dots, ended %s, density %s, fine %s -> %s' % (
                path, i, lab.width, len(lab.rows), lab.ended, lab.density, lab.fine, out))
    return 0


def main(argv):
    p = argparse.ArgumentParser(prog='printersim', description='Simulated label printer.')
    sub = p.add_subparsers(dest='what', required=True)
    r = sub.add_parser('run', help='run a printer behind a COM port')
    r.add_argument('--model', type=_int, required=True, help='model bit, e.g. 0x8000')
    r.add_argument('--com', type=int, help='link <prefix>/dosdevices/comN to the pty')
    r.add_argument('--prefix', default=os.environ.get('WINEPREFIX'), help='Wine prefix')
    r.add_argument('--baud', type=int, help='speed at power-on')
    r.add_argument('--no-speed-rule', action='store_true',
                   help='accept bytes whatever the host speed is')
    r.add_argument('--out', help='folder for decoded labels')
    r.add_argument('--png', action='store_true', help='save labels as PNG, not PBM')
    r.add_argument('--log', help='log of every byte in and out')
    r.add_argument('--option-byte', type=_int, help='option byte at power-on')
    r.add_argument('--firmware', type=_int, default=3, help='answer to command 2')
    r.add_argument('--model-code', type=_int, help='answer to the model query')
    r.add_argument('--answer', type=_answer, action='append', metavar='CMD=BYTE',
                   help='fixed answer to a command (repeatable)')
    r.add_argument('--no-busy-status', action='store_true',
                   help='do not report busy while a label is received')
    r.add_argument('--label-timeout', type=float, default=1.0,
                   help='seconds of silence that end a label without an end command')
    r.add_argument('--paper-out-after', type=int, metavar='ROWS')
    r.add_argument('--cover-open-after', type=int, metavar='ROWS')
    r.add_argument('--recover-after', type=float, metavar='SECONDS')
    r.add_argument('--hold-line', action='store_true',
                   help='stop reading the line while an error is shown')
    r.add_argument('--silent-after', type=int, metavar='BYTES',
                   help='answer this many bytes, then nothing (a printer that stops answering)')
    r.add_argument('--pace', type=_pace, metavar='BYTES:SECONDS',
                   help='stop reading the line that long after every that many bytes of a label')
    r.add_argument('--xoff', action='store_true', help='send XOFF and XON around each paced stop')
    r.add_argument('--control', help='named pipe for control lines')
    d = sub.add_parser('decode', help='decode stream files into label images')
    d.add_argument('--model', type=_int, required=True)
    d.add_argument('--out')
    d.add_argument('--png', action='store_true')
    d.add_argument('files', nargs='+')
    args = p.parse_args(argv)
    return run(args) if args.what == 'run' else decode(args)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
