#!/usr/bin/python3
"""The printer selection program driven as a user would, under Wine.

orvselect_driver.exe starts ORVSELECT.EXE, clicks with real input and reads
its windows; it also owns a window of the designer's class "ORVWIN_Main" and
counts the printer-changed messages (1236) it receives. Printer simulators
stand behind COM1 to COM10 (ports without a simulator have no device at all).
The configuration file is read back with Python's own XML parser.

    test_orvselect.py [scenario ...]     (all when none is named)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import orvrig  # noqa: E402  (on PYTHONPATH from the rig)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ.get('ORV_SOURCE', os.path.join(HERE, '../../..')),
                                'tools', 'printersim'))
from printersim import PrinterSim  # noqa: E402
from printersim.sim import option_speed  # noqa: E402

WINE = os.environ['ORV_WINE']
BIN = os.environ['ORV_BIN']
PREFIX = os.environ.get('WINEPREFIX') or os.path.join(BIN, '..', 'wineprefix')
PORTS = range(1, 11)
TRACE = os.environ.get('ORV_TRACE')

MAIN = 'ORVSELECT_Main Orvane Printer Setup'
SPEED_DLG = '- Set Printer Default'
ERROR_BOX = '- ORVSelect Error'
BOX_TEXT = 65535      # the text of a message box
STATUS = 1017         # the main dialog's status line
LIST = 22161          # the speed dialog's status list
USAGE = ("Usage: ORVSelect [/default [port] [baudrate]]\n\n"
         "       Use '/default' to set default baud rate for printers.\n"
         "         'port' is COM1, COM2, COM3, or COM4\n"
         "         'baudrate' is 9600, 19200, 38400, 57600, or 115200\n")

failures = []
checks = [0]


def check(name, cond, detail=''):
    checks[0] += 1
    if not cond:
        failures.append('%s: %s' % (name, detail))
        print('FAIL', name, detail, flush=True)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text):
            out.append({'n': '\n', 'r': '\r', 't': '\t', '\\': '\\'}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


class Driver:
    """orvselect_driver.exe kept running: one command line in, one answer out."""

    def __init__(self):
        self.proc = subprocess.Popen([WINE, os.path.join(BIN, 'orvselect_driver.exe')], cwd=BIN,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, encoding='utf-8')

    def __call__(self, *words):
        line = ' '.join(str(w) for w in words)
        self.proc.stdin.write(line + '\n')
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().rstrip('\n')
        if TRACE:
            print('  %s -> %s' % (line, answer), flush=True)
        return answer

    def value(self, *words):
        """The answer's text after its '=' (unescaped)."""
        return unescape(self(*words).partition('=')[2])

    def lines(self, control=LIST):
        text = self.value('list', control)
        return text.split('\x1f') if text else []

    def close(self):
        self('quit')
        self.proc.stdin.close()
        self.proc.wait(30)


d = None


def peer_count():
    return int(d.value('peercount'))


# ------------------------------------------------------------- ports, config
def unlink_ports():
    for n in PORTS:
        link = os.path.join(PREFIX, 'dosdevices', 'com%d' % n)
        if os.path.lexists(link):
            os.unlink(link)


def silent_port(n):
    """A serial line that nobody answers; returns what to close."""
    master, slave = os.openpty()
    os.symlink(os.ttyname(slave), os.path.join(PREFIX, 'dosdevices', 'com%d' % n))
    return master, slave


def config_file():
    answer = d('configpath')
    path = unescape(answer.partition('=')[2])
    if ':' not in path:
        # An empty answer is a driver that ended: say how.
        try:
            code = d.proc.wait(5 if not answer else 0)
            state = 'ended, exit code %#x' % (code & 0xffffffff)
        except subprocess.TimeoutExpired:
            state = 'running'
        raise RuntimeError('the driver told no configuration file: %r (driver %s)' % (answer, state))
    drive, rest = path.split(':', 1)
    return os.path.join(PREFIX, 'dosdevices', drive.lower() + ':', rest.replace('\\', '/').lstrip('/'))


def config_bytes():
    try:
        return open(config_file(), 'rb').read()
    except FileNotFoundError:
        return None


def printers():
    """{printer name: {value name: text}} of the configuration file."""
    raw = config_bytes()
    if raw is None:
        return {}
    root = orvrig.config_tree(raw)
    return {e.get('name'): {v.tag: v.text or '' for v in e}
            for e in root if e.tag == 'InstalledPrinter'}


def check_installed(name, printer, port, model):
    got = printers()
    check(name + ': printer stored', got.get(printer, {}).get('Port') == port
          and got.get(printer, {}).get('PrinterType') == str(model), str(got.get(printer)))
    check(name + ': made the default', got.get('Default', {}).get('PrinterName') == printer,
          str(got.get('Default')))


# ------------------------------------------------------------ helpers of runs
def start(args, window):
    d('start', args)
    found = d('find', window)
    ok = found == 'ok'
    check('window %s after start %r' % (window, args), ok, found)
    if not ok:
        # A start that shows nothing must not outlive its case: the next
        # start on the same port would meet it.
        d('kill')
    return ok


def close_and_exit(button=1):
    d('click', button)
    return d.value('exit', 30000)


def main_search(button, connect_caption):
    """Clicks a connection button, closes its instruction dialog and waits
    until the search is over (its buttons come back); returns the status
    line."""
    d('click', button)
    check('instruction dialog ' + connect_caption, d('find', '-', connect_caption) == 'ok')
    d('click', 1)
    d('find', MAIN)
    d('settle')
    check('search over', wait_for(lambda: d('enabled', button) == '1', 120))
    return d.value('text', STATUS)


def immutable(folder, on):
    """chattr +i (or -i): no file can be made in the folder, even by root.
    False where the file system does not have it."""
    return subprocess.run(['chattr', '+i' if on else '-i', folder], stderr=subprocess.DEVNULL).returncode == 0


def commands(sim):
    """(command, operand, host speed) of each command the printer took."""
    return [(c[2], c[3][0] if c[3] else None, c[0]) for c in sim.commands(accepted=True)]


def wait_for(cond, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


def frames(sim):
    """The bytes the printer heard at its speed, cut into 32-byte frames."""
    data = b''.join(e[4] for e in sim.wire if e[3] == 'in')
    return [data[i:i + 32] for i in range(0, len(data), 32)]


def frame_times(sim):
    """When the first byte of each 32-byte frame reached the printer."""
    times, offset = [], 0
    for t, _, _, direction, data in sim.wire:
        if direction != 'in':
            continue
        times += [t] * len([i for i in range(offset, offset + len(data)) if i % 32 == 0])
        offset += len(data)
    return times


def frame(command):
    return b'\0\0' + command.to_bytes(4, 'big') + b'\0' * 26


# ------------------------------------------------------------------ scenarios
def command_line_boxes():
    cases = [('/Default COM1 1', 'Ambiguous baud rate specified in command line'),
             ('/Default COM5', 'Invalid port specified in command line'),
             ('/Default COM2 96000', 'Invalid baud rate specified in command line'),
             ('/Debug', 'Invalid command line option'),
             ('/Setup', 'Invalid command line option')]
    for args, message in cases:
        if not start(args, ERROR_BOX):
            continue
        check(args + ': error box', d.value('text', BOX_TEXT) == message, d.value('text', BOX_TEXT))
        d('click', 1)
        check(args + ': error box closes', d('gone') == 'ok')
        check(args + ': usage box follows', d('find', ERROR_BOX) == 'ok'
              and d.value('text', BOX_TEXT) == USAGE, d.value('text', BOX_TEXT))
        check(args + ': program ends', close_and_exit() == '1')


def main_dialog_and_about():
    if not start('', MAIN):
        return
    texts = {1014: 'How will the Orvane Printer be connected to this computer?',
             1028: 'Local Printer:', 1000: 'Serial', 1029: 'COM, serial or RS232 port',
             1001: 'USB', 1030: 'Universal Serial Bus (USB) port', 1032: 'Network Printer:',
             1002: 'Network', 1025: 'Via network connection', 1013: 'Status:', 1: 'Done',
             STATUS: ''}
    got = {c: d.value('text', c) for c in texts}
    check('main dialog texts', got == texts, str({c: t for c, t in got.items() if t != texts[c]}))
    d('post', 0x0112, 16)      # WM_SYSCOMMAND with the About item's command
    if d('find', '- About') == 'ok':
        check('About box', d.value('text', 1026) == 'Orvane Printer Setup Version 4.53.226.00'
              and d.value('text', 1) == 'OK', d.value('text', 1026))
        d('click', 1)
        check('About box closes', d('gone') == 'ok')
    else:
        check('About box shows', False)
    d('find', MAIN)
    check('Done ends the program', close_and_exit() == '0')


def single_start():
    # A second start brings the first dialog back and ends, whatever its
    # caption says (here as a translated one would).
    if not start('', MAIN):
        return
    d('settext', 0, 'Orvane Printer Einrichtung')
    d('show', 6)               # minimised
    check('minimised', d('iconic') == '1')
    check('second start ends at once', d.value('run', '') == '0')
    check('first dialog restored', wait_for(lambda: d('iconic') == '0', 5))
    check('first dialog still runs', d.value('exit', 0) == 'running')
    close_and_exit()


def serial_finds_first_printer():
    unlink_ports()
    before = peer_count()
    # Old models answer nothing that the search sends; the printer on COM4
    # must never be asked.
    with PrinterSim(2, com=1, prefix=PREFIX) as com1, PrinterSim(4, com=2, prefix=PREFIX) as com2, \
            PrinterSim(16, com=3, prefix=PREFIX, baud=9600) as com3, \
            PrinterSim(0x8000, com=4, prefix=PREFIX) as com4:
        if not start('', MAIN):
            return
        status = main_search(1000, 'Serial Port Connection')
        close_and_exit()
        for sim, port in ((com1, 'COM1'), (com2, 'COM2')):
            probes = [(c[2], c[0]) for c in sim.commands()]
            check('%s probed twice at every speed' % port,
                  probes == [(0xA5, b) for b in (9600, 19200, 38400, 57600, 115200)] * 2, str(probes))
        check('COM3 detected', [c[0] for c in commands(com3)] == [0xA5, 0x12], str(commands(com3)))
        check('COM4 not probed', com4.commands() == [], str(com4.commands()))
    check('status names the family and the port', status == 'Orvane Printer A2 is detected on COM3. ',
          repr(status))
    check_installed('model 16 on COM3', 'Orvane Printer A2, COM3', 'COM3', 16)
    check('the designer heard of it', peer_count() == before + 1, str(peer_count() - before))


def api_prints(model, port):
    """Prints the label printing API's demo label to a printer (its modules
    and a label type of its own put in place first); True when both of its
    labels were taken."""
    kalto = os.path.join(PREFIX, 'drive_c', 'windows', 'Kalto')
    os.makedirs(kalto, exist_ok=True)
    for name in ('ORVLIB.DLL', 'ORVBC32.DLL', 'ORVPRINT.DLL', 'ORVUTIL.DLL'):
        shutil.copyfile(os.path.join(BIN, name), os.path.join(kalto, name))
    catalogue = os.path.join(PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvLabels.xml')
    saved = open(catalogue, 'rb').read() if os.path.exists(catalogue) else None
    with open(catalogue, 'wb') as f:
        # Label type 60: 50 x 38 mm, its code group as the catalogue keeps it.
        f.write(('\ufeff<?xml version="1.0"?>\r\n<ORV_Config version="1.0">\r\n'
                 '   <LabelTypes locale="ENU">\r\n      <Type0060>23DK;0;API demo</Type0060>\r\n'
                 '   </LabelTypes>\r\n</ORV_Config>\r\n').encode('utf-16-le'))
    folder = tempfile.mkdtemp(prefix='orvselect_api_')
    try:
        r = subprocess.run([WINE, os.path.join(BIN, 'APIDEMO.EXE'), str(model), port, '60', orvrig.win(folder)],
                           cwd=BIN, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        out = r.stdout.decode('utf-8', 'replace')
        return 'print=1 ' in out and 'text=1 ' in out, out
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if saved is None:
            os.unlink(catalogue)
        else:
            with open(catalogue, 'wb') as f:
                f.write(saved)


def serial_model_at_other_speed():
    # Model 2048 shares its family text with model 64.
    unlink_ports()
    with PrinterSim(0x800, com=3, prefix=PREFIX, baud=57600):
        if not start('', MAIN):
            return
        status = main_search(1000, 'Serial Port Connection')
        close_and_exit()
    check('model 2048 at 57600', status == 'Orvane Printer A1/C1 is detected on COM3. ', repr(status))
    check_installed('model 2048 on COM3', 'Orvane Printer A1/C1, COM3', 'COM3', 2048)


def serial_speed_found_is_installed():
    # A model-32 printer that comes up at 19200 (its model's default is
    # 57600): that speed is stored, so that after it was switched off and on
    # the printing API, which does not search, finds it there.
    unlink_ports()
    with PrinterSim(32, com=3, prefix=PREFIX, baud=19200) as sim:
        if not start('', MAIN):
            return
        status = main_search(1000, 'Serial Port Connection')
        close_and_exit()
        check('model 32 at 19200', status == 'Orvane Printer B2 is detected on COM3. ', repr(status))
        speed = printers().get('Orvane Printer B2, COM3', {}).get('Speed')
        check('the speed it was found at is stored', speed == '1', repr(speed))
        sim.switch_off()
        sim.switch_on()
        printed, out = api_prints(32, 'COM3')
        check('the API prints at the stored speed', printed and len(sim.wait_labels(2, timeout=60)) == 2, out)


def serial_search_failures():
    cases = [
        # name, simulator options, what the printer must have said
        ('stops answering after its first answer', dict(silent_after=1), 'out-silent'),
        ('answers the model query with garbage', dict(model_code=0x5A), None),
        ('answers the probe with garbage', dict(answers={0xA5: 0x3C}), None),
    ]
    for name, options, mark in cases:
        unlink_ports()
        before_config, before_peer = config_bytes(), peer_count()
        with PrinterSim(0x8000, com=3, prefix=PREFIX, baud=9600, **options) as sim:
            if not start('', MAIN):
                continue
            status = main_search(1000, 'Serial Port Connection')
            close_and_exit()
            said = [e[3] for e in sim.sent]
            took = [c[0] for c in commands(sim)]
        check(name + ': not detected', status == 'Orvane Printer is not detected on any COM port.',
              repr(status))
        check(name + ': the printer was asked', 0x12 in took or 0xA5 in took, str(took))
        if mark:
            check(name + ': it fell silent mid-search', said[:1] == ['out'] and mark in said, str(said))
        check(name + ': nothing installed', config_bytes() == before_config)
        check(name + ': the designer heard nothing', peer_count() == before_peer)


def serial_search_answers_while_probing():
    """Ports where nobody answers keep the search busy for seconds: the
    dialog goes on answering meanwhile, its buttons off, and then reports."""
    unlink_ports()
    lines = [silent_port(n) for n in range(1, 7)]
    try:
        if not start('', MAIN):
            return
        d('click', 1000)
        d('find', '-', 'Serial Port Connection')
        t0 = time.time()
        d('click', 1)
        d('find', MAIN)
        answers, busy = [d('answers', 1000)], 0
        first = time.time() - t0
        while d('enabled', 1000) == '0' and time.time() - t0 < 120:
            busy += 1
            answers.append(d('answers', 1000))
            time.sleep(0.2)
        took = time.time() - t0
        status = d.value('text', STATUS)
        close_and_exit()
    finally:
        unlink_ports()
        for master, slave in lines:
            os.close(master)
            os.close(slave)
    check('the dialog answered at once (%.1f s of %.1f s)' % (first, took), first < 2.5 and took > 4,
          str(answers[:1]))
    check('the dialog answered throughout, its buttons off', busy > 3 and
          all(a.startswith('ms=') for a in answers), '%d checks: %s' % (busy, answers))
    check('then it reports', status == 'Orvane Printer is not detected on any COM port.', repr(status))


def close_during_search():
    """The dialog closed (its close box) while the search still probes ports
    where nobody answers: the program goes on until the search is over,
    installs what it found and then ends."""
    unlink_ports()
    lines = [silent_port(n) for n in range(1, 5)]
    before = peer_count()
    code = 'running'
    try:
        with PrinterSim(16, com=5, prefix=PREFIX, baud=9600):
            if not start('', MAIN):
                return
            d('click', 1000)
            d('find', '-', 'Serial Port Connection')
            d('click', 1)
            d('find', MAIN)
            check('the search runs', d('enabled', 1000) == '0')
            d('post', 0x0112, 0xF060)      # WM_SYSCOMMAND SC_CLOSE, as the close box sends
            check('the close waits for the search', d('answers', 1000).startswith('ms=')
                  and d('enabled', 1000) == '0' and d.value('exit', 0) == 'running')
            code = d.value('exit', 60000)
    finally:
        unlink_ports()
        for master, slave in lines:
            os.close(master)
            os.close(slave)
    check('the program ends once the search is over', code != 'running', code)
    check_installed('found during the close', 'Orvane Printer A2, COM5', 'COM5', 16)
    check('the designer heard of it', peer_count() == before + 1, str(peer_count() - before))


def serial_install_fails():
    """A printer found whose installation fails (the configuration cannot be
    written): the status says so, and nothing changed."""
    unlink_ports()
    folder = os.path.dirname(config_file())
    before_config, before_peer = config_bytes(), peer_count()
    with PrinterSim(16, com=3, prefix=PREFIX, baud=9600):
        if not start('', MAIN):
            return
        if not immutable(folder, True):
            close_and_exit()
            print('  (skipped: no immutable folders here)')
            return
        try:
            status = main_search(1000, 'Serial Port Connection')
        finally:
            immutable(folder, False)
        close_and_exit()
    check('found but not installed', status ==
          'Orvane Printer A2 is detected on COM3, but it could not be installed.', repr(status))
    check('nothing installed', config_bytes() == before_config)
    check('the designer heard nothing', peer_count() == before_peer)


def usb_not_found():
    before_config, before_peer = config_bytes(), peer_count()
    if not start('', MAIN):
        return
    d('click', 1001)
    if d('find', '- USB Connection') == 'ok':
        check('USB instruction texts', d.value('text', 1036) == '1.  Connect the Orvane Printer to a USB port.'
              and d.value('text', 1037) == '2.  Turn on the printer.', d.value('text', 1036))
        d('click', 1)
    else:
        check('USB instruction texts', False, 'no USB Connection dialog')
    d('find', MAIN)
    d('settle')
    # The search runs on after the dialog closes (longer on a busy machine).
    check('USB: search over', wait_for(lambda: d('enabled', 1001) == '1', 120))
    status = d.value('text', STATUS)
    close_and_exit()
    check('USB: no printer, and it says so', status == 'Orvane Printer is not detected on USB port.',
          repr(status))
    check('USB: nothing installed', config_bytes() == before_config and peer_count() == before_peer)


def installed_status(want):
    """The status line once it says want, or what it says after a wait: the
    printer is installed after the dialog has closed, later on a busy
    machine, and until then the line still names the one before."""
    wait_for(lambda: d.value('text', STATUS) == want, 30)
    return d.value('text', STATUS)


def network_choice():
    computer = d.value('computername')
    tag = str(os.getpid())
    labels, foreign, shared = 'SelLabels' + tag, 'SelForeign' + tag, 'SelShared' + tag
    out = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'orvselect-%s.prn' % tag)
    added = []
    for name, driver, port in ((labels, 'Orvane Printer C5', out), (foreign, 'Acme Label Writer', out),
                               (shared, 'Orvane Printer X', '\\\\labsrv\\queue')):
        r = d('addprinter', '%s\t%s\t%s' % (name, driver, port))
        check('spooler printer %s added' % name, r == 'ok', r)
        added.append(name)
    try:
        if not start('', MAIN):
            return

        def choose(printer, button=1):
            d('click', 1002)
            if d('find', '- Printer Selection') != 'ok':
                check('print setup dialog for ' + printer, False)
                return False
            if printer:
                check('%s in the printer list' % printer, d('choose', 1136, printer) == 'ok')
            d('click', button)
            check('print setup dialog for %s closes' % printer, d('gone') == 'ok')
            return True

        d('click', 1002)
        if d('find', '- Printer Selection') == 'ok':
            texts = {1075: 'Printer', 1093: 'Name:', 1095: 'Status:', 1094: 'Type:', 1097: 'Where:',
                     1096: 'Comment:', 1: 'OK', 2: 'Cancel', 0: 'Printer Selection'}
            got = {c: d.value('text', c) for c in texts}
            check('print setup texts', got == texts, str({c: t for c, t in got.items() if t != texts[c]}))
            # Cancelling changes nothing and shows nothing.
            before_config, before_peer = config_bytes(), peer_count()
            d('click', 2)
            check('cancel closes the print setup dialog', d('gone') == 'ok')
            d('find', MAIN)
            d('settle')
            check('cancel changes nothing', d.value('text', STATUS) == '' and config_bytes() == before_config
                  and peer_count() == before_peer)
        else:
            check('print setup dialog', False)

        # A printer of a foreign driver: a box, nothing installed.
        before_config = config_bytes()
        if choose(foreign):
            ok = d('find', '- Printer Setup') == 'ok'
            text = d.value('text', BOX_TEXT)
            check('foreign driver box', ok and text == foreign + '\n\nUnsupported printer type. '
                  'Please select a Orvane Printer.', repr(text))
            d('click', 1)
            check('foreign driver box closes', d('gone') == 'ok')
            check('foreign driver: nothing installed', config_bytes() == before_config)

        # A printer of this computer that cannot be installed (the
        # configuration cannot be written): a box, nothing installed.
        folder = os.path.dirname(config_file())
        before_config = config_bytes()
        d('find', MAIN)
        if immutable(folder, True):
            ok, text = False, None
            try:
                if choose(labels):
                    ok = d('find', '- Printer Setup') == 'ok'
                    text = d.value('text', BOX_TEXT)
                    d('click', 1)
                    check('box closes', d('gone') == 'ok')
            finally:
                immutable(folder, False)
            check('not installed box', ok and text == labels + '\n\nThe printer could not be installed.', repr(text))
            check('not installed: nothing installed', config_bytes() == before_config)

        # A printer of this computer: its network name.
        before = peer_count()
        d('find', MAIN)
        if choose(labels):
            d('find', MAIN)
            d('settle')
            name = '\\\\%s\\%s' % (computer, labels)
            status = installed_status('Installed ' + name)
            check('network printer installed', status == 'Installed ' + name, repr(status))
            check_installed('network printer', name, name, 0x8000)
            check('the designer heard of the network printer', peer_count() == before + 1)

        # A printer whose port is a share: installed under the share's name,
        # model 8 from a one-letter model number.
        d('find', MAIN)
        if choose(shared):
            d('find', MAIN)
            d('settle')
            status = installed_status('Installed \\\\labsrv\\queue')
            check('shared printer installed', status == 'Installed \\\\labsrv\\queue', repr(status))
            check_installed('shared printer', '\\\\labsrv\\queue', '\\\\labsrv\\queue', 8)
        d('find', MAIN)
        close_and_exit()
    finally:
        for name in added:
            d('delprinter', name)


def set_speeds(sim, model, steps):
    """Chooses each speed button in turn and sets it; the printer's own
    decoding reads each back, and it starts at that speed after the reset."""
    for button, baud in steps:
        sim.clear_records()
        d('click', button)
        d('click', 1)
        done = wait_for(lambda: 0x0F in [c[0] for c in commands(sim)])
        stored = option_speed(model, sim.option_byte)
        check('0x%X set to %d' % (model, baud), done and stored == baud and sim.baud == baud,
              '0x%02X -> %s at %d' % (sim.option_byte, stored, sim.baud))


def speed_set_on_model_8000():
    unlink_ports()
    with PrinterSim(0x8000, com=3, prefix=PREFIX) as sim:       # option byte 0x83: 9600
        if not start('/default com3 57', SPEED_DLG):
            return
        state = {c: (d('checked', c), d('enabled', c)) for c in (1041, 1042, 1043, 1044, 1048)}
        check('COM3 and 57,600 chosen, only COM3 there',
              state == {1041: ('0', '0'), 1042: ('0', '0'), 1043: ('1', '1'), 1044: ('0', '0'),
                        1048: ('1', '1')}, str(state))
        check('instructions', d.value('text', 22201).startswith('  1) Connect the printer to a serial (COM) port.\n'))
        sim.clear_records()
        d('click', 1)
        check('reset sent', wait_for(lambda: 0x0F in [c[0] for c in commands(sim)]))
        d('waitlast', LIST, 30000, 'Resetting printer...')
        lines = d.lines()
        check('status lines of Set', lines == [
            'Testing printer...', 'Found Orvane Printer C5 on port COM3.', 'Current default baud rate is 9600.',
            'Setting default baud rate to 57600...', 'Resetting printer...'], str(lines))
        want = [frame(c) for c in (0xA5, 0x12, 0x02, 0x1D, 0x1C001C01, 0x1C031CAA, 0x1D, 0x0F)]
        got = frames(sim)
        if TRACE:
            print('  frames', [f.hex() for f in got])
        check('the command bytes on the line', got == want,
              '\n got  %s\n want %s' % ([f.hex() for f in got], [f.hex() for f in want]))
        times = frame_times(sim)
        check('the read-back waits 200 ms after the speed commands',
              len(times) == len(want) and times[6] - times[5] >= 0.25, str(times[5:7]))
        check('every command at 9600', {c[2] for c in commands(sim)} == {9600}, str(commands(sim)))
        check('the printer keeps 57600', option_speed(0x8000, sim.option_byte) == 57600 and sim.baud == 57600,
              '0x%02X %d' % (sim.option_byte, sim.baud))

        # The other speeds, one after the other, found at the speed of the
        # last one; each read back by the printer's own decoding.
        set_speeds(sim, 0x8000, ((1049, 115200), (1046, 19200), (1047, 38400), (1045, 9600)))
        close_and_exit(2)


def speed_set_on_model_1000():
    unlink_ports()
    with PrinterSim(0x1000, com=3, prefix=PREFIX) as sim:       # option byte 0x80: 9600
        if not start('/Default', SPEED_DLG):
            return
        chosen = [d('checked', c) for c in range(1041, 1050)]
        check('nothing chosen without a port', chosen == ['0'] * 9, str(chosen))
        d('click', 1043)
        set_speeds(sim, 0x1000, ((1046, 19200), (1048, 57600), (1047, 38400), (1045, 9600)))
        # Four speeds only: 115200 sends no speed command.
        sim.clear_records()
        d('click', 1049)
        d('click', 1)
        d('waitlast', LIST, 15000, 'Invalid baud rate for this printer model.')
        lines = d.lines()
        check('115200 refused for 0x1000', lines == [
            'Testing printer...', 'Found Orvane Printer C2 on port COM3.', 'Current default baud rate is 9600.',
            'Setting default baud rate to 115200...', 'Invalid baud rate for this printer model.'], str(lines))
        check('no speed command for 115200', 0x1C not in [c[0] for c in sim.commands()], str(commands(sim)))
        close_and_exit(2)


def speed_test_with_debug_lines():
    unlink_ports()
    with PrinterSim(0x4000, com=3, prefix=PREFIX, option_byte=0x08):   # starts at 115200
        if not start('/Debug /Default COM3', SPEED_DLG):
            return
        d('click', 1050)
        d('waitlast', LIST, 15000, 'Current default baud rate is 115200.')
        lines = d.lines()
        check('Test with debug lines', lines == [
            'Testing printer...', 'Found Orvane Printer C4 on port COM3.', 'Current baud rate is 115200.',
            'Sending command 1D at 9600 baud', 'SendCommand response = 0x08', 'GetOptions response = 0x08',
            'Current default baud rate is 115200.'], str(lines))
        close_and_exit(2)


def speed_set_failures():
    cases = [
        # name, simulator options, speed button, last line, commands after the detection's read
        ('a printer that refuses the speed', dict(answers={0x1C: 0x18}), 1047,
         'Invalid baud rate for this printer model.', [0x1C] * 4),
        ('a printer that keeps another speed', dict(answers={0x1D: 0x83}), 1048,
         'Failed to set the default baud rate.', [0x1C, 0x1C, 0x1C, 0x1C, 0x1D] * 3),
    ]
    for name, options, button, last, after in cases:
        unlink_ports()
        with PrinterSim(0x8000, com=3, prefix=PREFIX, **options) as sim:
            if not start('/Default COM3', SPEED_DLG):
                continue
            d('click', button)
            sim.clear_records()
            d('click', 1)
            ok = d('waitlast', LIST, 30000, last) == 'ok'
            # Commands the program might still send after its last line
            # would show only in a while: nothing marks that none come.
            time.sleep(0.3)
            took = [c[0] for c in commands(sim)]
            check(name + ': ' + last, ok, str(d.lines()))
            check(name + ': commands', took[took.index(0x1D) + 1:] == after if 0x1D in took else False, str(took))
            # The next case opens the same port: this program must be gone.
            check(name + ': Cancel ends the program', close_and_exit(2) == '0')


def speed_detection_failures():
    unlink_ports()
    # A port that cannot be opened: its preselected button is disabled.
    if start('/Default COM2 19200', SPEED_DLG):
        check('COM2 chosen but disabled, 19,200 chosen',
              (d('checked', 1042), d('enabled', 1042), d('checked', 1046)) == ('1', '0', '1'))
        d('click', 1050)
        ok = d('find', ERROR_BOX) == 'ok'
        check('box for the unavailable port', ok and d.value('text', BOX_TEXT) == 'Port COM2 is not available.',
              d.value('text', BOX_TEXT))
        d('click', 1)
        check('unavailable port box closes', d('gone') == 'ok')
        d('find', SPEED_DLG)
        d('waitlast', LIST, 5000, 'Port is not selected.')
        check('then the lines of an unselected port', d.lines() == ['', 'Port is not selected.']
              and d('checked', 1042) == '0', str(d.lines()))
        close_and_exit(2)

    cases = [('nothing answers', None, 'A Orvane Printer was not found on Port COM3.'),
             ('a model without a default speed', 16, 'Unsupported printer model.')]
    for name, model, last in cases:
        unlink_ports()
        line = silent_port(3) if model is None else None
        sim = PrinterSim(model, com=3, prefix=PREFIX).start() if model else None
        try:
            if not start('/Default COM3', SPEED_DLG):
                continue
            d('click', 1050)
            d('waitlast', LIST, 20000, last)
            check(name, d.lines() == ['Testing printer...', last], str(d.lines()))
            close_and_exit(2)
        finally:
            if sim:
                sim.stop()
            if line:
                unlink_ports()
                for fd in line:
                    os.close(fd)


# ctest runs them in groups, each group a test in a rig of its own
# (CMakeLists.txt names every scenario in one group).
SCENARIOS = [command_line_boxes, main_dialog_and_about, single_start, serial_finds_first_printer,
             serial_model_at_other_speed, serial_speed_found_is_installed, serial_search_failures,
             serial_search_answers_while_probing,
             serial_install_fails, close_during_search, usb_not_found, network_choice,
             speed_set_on_model_8000, speed_set_on_model_1000, speed_test_with_debug_lines,
             speed_set_failures, speed_detection_failures]


def main(names):
    global d
    unknown = set(names) - {s.__name__ for s in SCENARIOS}
    if unknown:
        print('no such scenario: %s' % ', '.join(sorted(unknown)))
        return 2
    t0 = time.time()
    com1 = os.path.join(PREFIX, 'dosdevices', 'com1')
    com1_target = os.readlink(com1) if os.path.islink(com1) else None
    d = Driver()
    saved = config_bytes()
    path = config_file()
    d('peer')
    try:
        for scenario in SCENARIOS:
            if names and scenario.__name__ not in names:
                continue
            t = time.time()
            try:
                scenario()
            finally:
                if d('kill') == 'killed':
                    check(scenario.__name__ + ' left its program running', False)
            print('%-30s %.1f s' % (scenario.__name__, time.time() - t), flush=True)
    finally:
        d.close()
        unlink_ports()
        if com1_target:
            os.symlink(com1_target, com1)
        if saved is None:
            if os.path.exists(path):
                os.unlink(path)
        else:
            open(path, 'wb').write(saved)
    print('%.1f s' % (time.time() - t0))
    print('%d passed, %d failed' % (checks[0] - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    # A display of its own: windows of other tests cannot take the focus
    # from the dialogs this check clicks and types into.
    orvrig.own_rig()
    PREFIX = orvrig.PREFIX
    sys.exit(main(sys.argv[1:]))
