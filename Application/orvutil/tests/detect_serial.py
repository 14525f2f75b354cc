#!/usr/bin/python3
"""Printer detection against the printer simulator behind Wine COM ports.

Each scenario starts a simulated printer on a pty linked as a COM port, runs
TestPort (or another export) through orvdetect.exe under Wine and checks the
result and the commands the printer saw, with the line speed of each.
"""
import fcntl
import os
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ.get('ORV_SOURCE', os.path.join(HERE, '../../..')),
                                'tools', 'printersim'))
from printersim import PrinterSim  # noqa: E402

WINE = os.environ['ORV_WINE']
BIN = os.environ['ORV_BIN']
PREFIX = os.environ.get('WINEPREFIX') or os.path.join(BIN, '..', 'wineprefix')
COM, COM_HELD, COM_MISSING = 21, 22, 23
TIOCSPTLCK = 0x40045431

failures = []
checks = [0]


class Tool:
    """orvdetect.exe kept running: one command line in, one answer line out."""

    def __init__(self):
        self.proc = subprocess.Popen([WINE, os.path.join(BIN, 'orvdetect.exe'), 'serve'],
                                     cwd=BIN, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)

    def __call__(self, *args):
        self.proc.stdin.write(' '.join(str(a) for a in args) + '\n')
        self.proc.stdin.flush()
        return self.proc.stdout.readline()

    def close(self):
        self.proc.stdin.write('quit\n')
        self.proc.stdin.close()
        self.proc.wait(30)


_tool = None


def tool(*args):
    line = _tool(*args)
    fields = {}
    line, _, info = line.rstrip('\n').partition(' info=')
    if _:
        fields['info'] = info.split('|') if info else []
    for word in line.split():
        k, _, v = word.partition('=')
        fields[k] = v
    return fields


def check(name, cond, detail=''):
    checks[0] += 1
    if not cond:
        failures.append('%s: %s' % (name, detail))
        print('FAIL', name, detail)


def sent(sim):
    """(command, host speed, accepted) of every command the host sent."""
    return [(c[2], c[0], c[4]) for c in sim.commands()]


A = True     # answered at the printer's speed
D = False    # dropped: the host was at another speed
OLD = [(0x88, 9600), (0x01, 19200)]

# model, printer speed, TestPort flags, expected model, expected BAUDRATE,
# expected commands (command, host speed) and which of them the printer took.
SCENARIOS = [
    ('current model at 57600 (flags 3)', 0x8000, 57600, 3, 0x8000, 4,
     [(0x88, 9600, D), (0x01, 19200, D), (0xA5, 9600, D), (0xA5, 19200, D), (0xA5, 38400, D),
      (0xA5, 57600, A), (0x03, 57600, A), (0x12, 9600, A), (0x02, 9600, A)]),
    ('current model at 9600 (flags 3)', 16, 9600, 3, 16, 1,
     [(0x88, 9600, A), (0x01, 19200, D), (0xA5, 9600, A), (0x12, 9600, A)]),
    ('current model at 19200', 0x1000, 19200, 2, 0x1000, 2,
     [(0xA5, 9600, D), (0xA5, 19200, A), (0x03, 19200, A), (0x12, 9600, A)]),
    ('current model at 38400', 0x2000, 38400, 2, 0x2000, 3,
     [(0xA5, 9600, D), (0xA5, 19200, D), (0xA5, 38400, A), (0x03, 38400, A), (0x12, 9600, A)]),
    ('current model at 115200', 0x4000, 115200, 2, 0x4000, 5,
     [(0xA5, 9600, D), (0xA5, 19200, D), (0xA5, 38400, D), (0xA5, 57600, D),
      (0xA5, 115200, A), (0x03, 115200, A), (0x12, 9600, A)]),
    ('model code outside the table gives 0', 0x400, 9600, 2, 0, 1,
     [(0xA5, 9600, A), (0x12, 9600, A)]),
    ('old model 2: 0x77 then bit 0x10', 2, 9600, 3, 2, 0, [(0x88, 9600, A), (0x02, 9600, A)]),
    ('old model 4: 0x77 then no bit 0x10', 4, 9600, 3, 4, 0, [(0x88, 9600, A), (0x02, 9600, A)]),
    ('old model 1 answers command 1 at 19200', 1, 19200, 3, 1, 0,
     [(0x88, 9600, D), (0x01, 19200, A)]),
    ('old model not looked for with flags 2', 4, 9600, 2, 0, 0,
     [(0xA5, 9600, A), (0xA5, 19200, D), (0xA5, 38400, D), (0xA5, 57600, D), (0xA5, 115200, D)]),
    ('0x77 then 0x35 is model 2', 2, 9600, 1, 2, 0, [(0x88, 9600, A), (0x02, 9600, A)],
     {0x02: 0x35}),
    ('0x77 then 0x25 is model 4', 2, 9600, 1, 4, 0, [(0x88, 9600, A), (0x02, 9600, A)],
     {0x02: 0x25}),
    ('an answer 0x2F to command 1 is model 1', 1, 19200, 1, 1, 0,
     [(0x88, 9600, D), (0x01, 19200, A)], {0x01: 0x2F}),
    ('an answer 0x30 to command 1 is no model 1', 1, 19200, 1, 0, 0,
     [(0x88, 9600, D), (0x01, 19200, A)], {0x01: 0x30}),
]


def outcome_line(model, baud_index):
    """The information line TestPort ends with for a serial port."""
    if model in (1, 2, 4) and baud_index == 0:
        return 'TestPort: COM%d old model %d found' % (COM, model)
    if baud_index:
        return 'TestPort: COM%d answered at %d baud, model %d' % (
            COM, (9600, 19200, 38400, 57600, 115200)[baud_index - 1], model)
    return 'TestPort: COM%d nothing answered' % COM


def run_scenarios():
    for name, model, baud, flags, want_model, want_baud, want_cmds, *answers in SCENARIOS:
        with PrinterSim(model, com=COM, prefix=PREFIX, baud=baud,
                        answers=answers[0] if answers else None) as sim:
            r = tool('testport', COM, flags)
            got = sent(sim)
        check(name, r.get('model') == str(want_model) and r.get('baud') == str(want_baud),
              'model=%s baud=%s' % (r.get('model'), r.get('baud')))
        check(name + ' (commands)', got == want_cmds,
              '\n got  %s\n want %s' % (fmt(got), fmt(want_cmds)))
        check(name + ' (logged)', r.get('info') == [outcome_line(want_model, want_baud)], str(r.get('info')))


def fmt(cmds):
    return ' '.join('%02X@%d%s' % (c, b, '' if ok else '(dropped)') for c, b, ok in cmds)


def run_model_answers():
    # Every current model's answer to the model query, at 9600.
    table = {16: 16, 32: 32, 64: 64, 128: 128, 0x800: 2048, 0x1000: 4096, 0x2000: 8192,
             0x4000: 0x4000, 0x8000: 0x8000, 8: 0, 0x400: 0}
    for model, want in table.items():
        with PrinterSim(model, com=COM, prefix=PREFIX, baud=9600):
            r = tool('testport', COM, 2)
        check('model answer of 0x%X' % model, r.get('model') == str(want), str(r))


def run_silence():
    # A pty that nobody answers: every probe times out.
    master, slave = os.openpty()
    link = os.path.join(PREFIX, 'dosdevices', 'com%d' % COM)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    try:
        r = tool('testport', COM, 3)
    finally:
        os.unlink(link)
        os.close(master)
        os.close(slave)
    ms = int(r.get('ms', '0'))
    check('silence gives 0', r.get('model') == '0' and r.get('baud') == '0', str(r))
    check('silence is logged', r.get('info') == ['TestPort: COM%d nothing answered' % COM], str(r))
    check('silence takes about a second', 500 <= ms <= 2500, '%d ms' % ms)


def run_port_errors():
    link = os.path.join(PREFIX, 'dosdevices', 'com%d' % COM_MISSING)
    if os.path.lexists(link):
        os.unlink(link)
    r = tool('testport', COM_MISSING, 3)
    check('missing port gives -1', r.get('model') == '-1', str(r))
    check('missing port is logged', r.get('info') == ['TestPort: COM%d not found' % COM_MISSING], str(r))
    r = tool('directcomm', COM_MISSING, 9600, '0000A50000', 8)
    check('DirectComm on a missing port gives -1', r.get('rc') == '-1', str(r))

    # Wine does not refuse a second open of a serial device, so a port held by
    # another program opens there. Windows answers such a port with "access
    # denied"; a device the system refuses with that error stands in for it.
    link = os.path.join(PREFIX, 'dosdevices', 'com%d' % COM_HELD)
    refused = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'orv-refused-port-%d' % os.getpid())
    os.makedirs(refused, exist_ok=True)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(refused, link)
    try:
        r = tool('testport', COM_HELD, 3)
        check('access denied gives -2', r.get('model') == '-2', str(r))
        r = tool('directcomm', COM_HELD, 9600, '0000A50000', 8)
        check('DirectComm: access denied gives -2', r.get('rc') == '-2', str(r))
    finally:
        os.unlink(link)
        os.rmdir(refused)

    # A pty whose slave is locked refuses opens with an I/O error: -3.
    master, slave = os.openpty()
    os.symlink(os.ttyname(slave), link)
    fcntl.ioctl(master, TIOCSPTLCK, struct.pack('i', 1))
    try:
        r = tool('testport', COM_HELD, 3)
        check('any other open failure gives -3', r.get('model') == '-3', str(r))
    finally:
        os.unlink(link)
        os.close(master)
        os.close(slave)


def run_speed_rule_off():
    # Negative test: a printer that took bytes at any speed would answer the
    # first probe, and the search would report 9600 for a printer at 57600.
    with PrinterSim(0x8000, com=COM, prefix=PREFIX, baud=57600, speed_rule=False):
        r = tool('testport', COM, 2)
    check('speed rule off: the search no longer finds 57600',
          r.get('model') == str(0x8000) and r.get('baud') == '1', str(r))


def run_direct_and_testcomm():
    with PrinterSim(0x8000, com=COM, prefix=PREFIX, baud=38400) as sim:
        r = tool('directcomm', COM, 38400, '000001' + '0000', 8)
        check('DirectComm status request', r.get('rc') == '0' and r.get('read') == '50', str(r))
        r = tool('testcomm', COM, '0x1D', 38400)
        check('TestComm reads the option byte', r.get('answer') == '0x83', str(r))
        r = tool('testcomm', COM, '0xA5', 9600)
        check('TestComm at another speed gets nothing', r.get('answer') == '0x00', str(r))
        check('the printer saw the 9600 probe as dropped',
              sent(sim)[-1] == (0xA5, 9600, False), fmt(sent(sim)[-1:]))
        # A whole label over the line: printed at the printer's speed only.
        stream = '16000E000B010402FFFF0C'
        tool('directcomm', COM, 9600, stream, 0)
        check('a label sent at another speed is not printed', sim.labels == [], str(sim.labels))
        tool('directcomm', COM, 38400, stream, 0)
        labels = sim.wait_labels(1, 5)
        check('a label sent at the printer speed is printed',
              len(labels) == 1 and labels[0].rows[:2] == ['0' * 576, '1' * 16 + '0' * 560]
              and labels[0].ended == 'end', str([(l.rows[:2], l.ended) for l in labels]))


def main():
    global _tool
    t0 = time.time()
    _tool = Tool()
    run_scenarios()
    run_model_answers()
    run_silence()
    run_port_errors()
    run_speed_rule_off()
    run_direct_and_testcomm()
    _tool.close()
    print('%.1f s' % (time.time() - t0))
    print('%d passed, %d failed' % (checks[0] - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
