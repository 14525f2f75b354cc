"""A label printer on the far end of a pty that stands behind a Wine COM port.

The simulator owns a pty pair. The slave is linked as <prefix>/dosdevices/comN,
so a Windows program opening "COMN" talks to it. On Linux, tcgetattr on the
master returns the slave's settings, which is how the printer learns the line
speed that the Windows side set.
"""
import collections
import fcntl
import os
import struct
import re
import select
import termios
import threading
import time
import tty

from . import decoder as D

BAUDS = {getattr(termios, 'B%d' % b): b for b in
         (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}
SPEED_CODES = {0: 9600, 1: 19200, 2: 38400, 3: 57600, 4: 115200}

CURRENT_MODELS = (8, 16, 32, 64, 128, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000)
OLD_MODELS = (1, 2, 4)
C_FAMILY = (0x800, 0x1000, 0x2000, 0x4000, 0x8000)
C_FAMILY_300 = (0x4000, 0x8000)

# Answers to the model query. Models 8 and 0x400 report codes that the
# detection does not know (it then finds no printer).
MODEL_CODES = {16: 0xE4, 32: 0xE5, 64: 0xE6, 128: 0xE7, 0x800: 0xE8, 0x1000: 0xE9,
               0x2000: 0xEB, 0x4000: 0xEC, 0x8000: 0xED, 8: 0xE3, 0x400: 0xEA}

# Old serial models: fixed speed and a table of answers.
OLD_SPEED = {1: 19200, 2: 9600, 4: 9600}
OLD_ANSWERS = {1: {0x01: 0x21, 0x02: 0x21},
               2: {0x88: 0x77, 0x02: 0x31},
               4: {0x88: 0x77, 0x02: 0x21}}

# Status byte bits.
ST_BASE = 0x40
ST_PAPER_OUT = 0x01
ST_JAM = 0x02
ST_OFFLINE = 0x04
ST_ERROR = 0x08
ST_IDLE = 0x10
ST_COVER_OPEN = 0x20
ERROR_BITS = 0x2F

ACK = 0x06
XON = 0x11
XOFF = 0x13
INVALID = 0x18        # bit 0x08 set: the option byte was refused
PROBE_ANSWER = 0xC9
OPTION_OTHER = 0x80   # an option bit unrelated to speed, always on


def option_speed(model, r):
    """Power-on speed that the option byte r stands for, or None (unknown)."""
    if r == 0:
        return None
    if model in C_FAMILY_300:
        k = (r & 3) | ((r & 8) >> 1)
        return {0: 57600, 1: 19200, 2: 38400, 3: 9600, 4: 115200}.get(k)
    return {0: 9600, 1: 19200, 2: 38400, 3: 57600}[r & 3]


def option_for_speed(model, baud):
    if model in C_FAMILY_300:
        k = {57600: 0, 19200: 1, 38400: 2, 9600: 3, 115200: 4}[baud]
        return OPTION_OTHER | (k & 3) | ((k & 4) << 1)
    return OPTION_OTHER | {9600: 0, 19200: 1, 38400: 2, 57600: 3}[baud]


def option_valid(model, r):
    if model in C_FAMILY_300:
        return option_speed(model, r) is not None or r == 0
    return not r & 0x08


LABEL_FILE = re.compile(r'^label_(\d+)\.(png|pbm)$', re.I)


def last_label_number(folder):
    """The highest number of the label files in a folder, 0 when none."""
    numbers = [int(m.group(1)) for m in map(LABEL_FILE.match, os.listdir(folder)) if m]
    return max(numbers, default=0)


class PrinterSim:
    """One simulated printer.

    model           printer model bit (1, 2, 4 for the old serial models)
    com, prefix     link <prefix>/dosdevices/com<com> to the pty (optional)
    baud            speed at power-on (default: from the option byte, else 9600)
    speed_rule      drop bytes while the host's speed differs from the printer's
    out_dir         where decoded labels are saved (label_0001.pbm, ...); the
                    numbers go on after the labels an earlier run left there
    log_path        text log of every byte in and out
    busy_status     report busy (0x40) while a label is received, idle (0x50) after
    label_timeout   seconds of silence that end a label without an end command
    error_holds_input  stop reading the line while an error is shown (by
                    default it goes on reading, answers status requests at once
                    and keeps the rest queued until the error clears)
    silent_after    answer this many bytes, then none (a printer that stops
                    answering, unplugged or switched off); None: always answer
    powered         False: the printer starts switched off (switch_on() later)
    pace            (bytes, seconds): while it receives a label the printer
                    stops reading the line for that long after every that
                    many bytes, as one whose buffer is full while it prints
    xoff            tells the host so: XOFF when it stops reading, XON when
                    it reads again (what a printer set to XON/XOFF does)
    hold_label_answers  a probe that comes right behind a finished label is
                    not answered until the printer ends another label (a
                    cut) or release_answers() (a printer that answers once
                    the label is out); what it sends later waits behind it
    """

    def __init__(self, model, com=None, prefix=None, baud=None, speed_rule=True,
                 out_dir=None, log_path=None, option_byte=None, firmware=3,
                 answers=None, model_code=None, busy_status=True, label_timeout=1.0,
                 error_holds_input=False, png=False, head_width=None, silent_after=None,
                 powered=True, pace=None, xoff=False, hold_label_answers=False):
        self.model = model
        self.com = com
        self.prefix = prefix or os.environ.get('WINEPREFIX')
        self.speed_rule = speed_rule
        self.out_dir = out_dir
        self.log_path = log_path
        self.firmware = firmware
        self.busy_status = busy_status
        self.label_timeout = label_timeout
        self.error_holds_input = error_holds_input
        self.png = png
        self.silent_after = silent_after
        self.powered = powered
        self.pace = pace
        self.xoff = xoff
        self.hold_label_answers = hold_label_answers
        self.reads_ahead = None  # whether its thread got the real-time priority, once it runs
        self._held = []  # answers held back, in order
        self._label_just_done = False
        self._paced = 0          # bytes read since the last pause
        self._resume_at = None   # a paced pause ends then
        self._holding = False    # hold(): the line is not read until release()
        self._hold_in = None     # hold_after(): bytes of labels still read before holding
        self.pauses = 0
        self._answered = 0
        self.old = model in OLD_MODELS
        self.answers = dict(OLD_ANSWERS.get(model, {}))
        if answers:
            self.answers.update(answers)
        self.model_code = model_code if model_code is not None else MODEL_CODES.get(model)
        if option_byte is None:
            option_byte = option_for_speed(model, 9600) if model in C_FAMILY else 0
        self.option_byte = option_byte
        self._pending_option = option_byte
        if baud is None:
            baud = OLD_SPEED.get(model) or option_speed(model, option_byte) or 9600
        self.power_on_baud = baud
        self.baud = baud
        self.errors = 0
        self.labels = []
        self.wire = []          # (time, host baud, printer baud, 'in'|'in-dropped', bytes)
        self.sent = []          # (time, host baud, printer baud, 'out'|'out-dropped', bytes)
        self.host_commands = []  # (host baud, printer baud, cmd, operand bytes, accepted)
        self.rows_printed = 0
        self._lock = threading.RLock()
        self._cond = threading.Condition(self._lock)
        self._arms = []         # [rows, bit, recover seconds]
        self._recover = []      # [time, bit]
        self._decoder = D.StreamDecoder(model, head_width, on_control=self._control,
                                        on_label=self._label_done)
        self._monitor = D.Lexer()
        self._lexer = D.Lexer()
        self._queue = collections.deque()
        self._master = self._slave = None
        self._thread = None
        self._stop = threading.Event()
        self._last_input = time.time()
        self._log = None
        self._status_sent = None
        self._t0 = time.time()
        self.link = None
        self.slave_path = None
        self._first_number = 1

    # ---------------------------------------------------------------- life
    def start(self):
        self._master, self._slave = os.openpty()
        tty.setraw(self._slave)
        self.slave_path = os.ttyname(self._slave)
        if self.com is not None:
            dos = os.path.join(self.prefix, 'dosdevices')
            os.makedirs(dos, exist_ok=True)
            self.link = os.path.join(dos, 'com%d' % self.com)
            if os.path.lexists(self.link):
                os.unlink(self.link)
            os.symlink(self.slave_path, self.link)
        if self.out_dir:
            os.makedirs(self.out_dir, exist_ok=True)
            self._first_number = last_label_number(self.out_dir) + 1
        if self.log_path:
            self._log = open(self.log_path, 'a', buffering=1)
        self._status_sent = self.status_byte()
        self._note('start model 0x%X at %d baud%s' % (
            self.model, self.baud, '' if self.speed_rule else ', speed rule off'))
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(5)
        with self._lock:
            if self._decoder.in_label():
                self._decoder.finish('eof')
        if self.link and os.path.islink(self.link):
            os.unlink(self.link)
        for fd in (self._master, self._slave):
            if fd is not None:
                os.close(fd)
        self._master = self._slave = None
        if self._log:
            self._note('stop')
            self._log.close()
            self._log = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # ------------------------------------------------------------- control
    def status_byte(self):
        idle = ST_IDLE if not (self.busy_status and self._decoder.in_label()) else 0
        return ST_BASE | idle | self.errors

    def set_error(self, bits):
        with self._lock:
            self.errors |= bits & ERROR_BITS
            self._status_changed()

    def clear_error(self, bits=ERROR_BITS):
        with self._lock:
            self.errors &= ~bits
            self._status_changed()
            self._drain()

    def paper_out(self, after_rows=0, recover_after=None):
        """Runs out of paper after that many more printed rows; recovers
        recover_after seconds later (never when None)."""
        self._arm(ST_PAPER_OUT, after_rows, recover_after)

    def cover_open(self, after_rows=0, recover_after=None):
        self._arm(ST_COVER_OPEN, after_rows, recover_after)

    def _arm(self, bit, after_rows, recover_after):
        with self._lock:
            if after_rows <= 0:
                self._trip(bit, recover_after)
            else:
                self._arms.append([self.rows_printed + after_rows, bit, recover_after])

    def wait_labels(self, count, timeout=10.0):
        """Waits until count labels are complete; returns the labels."""
        end = time.time() + timeout
        with self._cond:
            while len(self.labels) < count and time.time() < end:
                self._cond.wait(0.05)
            return list(self.labels)

    def wait_idle(self, quiet=0.3, timeout=10.0):
        """Waits until no byte has arrived for quiet seconds."""
        end = time.time() + timeout
        while time.time() < end:
            if time.time() - self._last_input >= quiet:
                return True
            time.sleep(0.02)
        return False

    def commands(self, accepted=None):
        """Commands the host sent: (host baud, printer baud, cmd, operand, accepted)."""
        with self._lock:
            return [c for c in self.host_commands if accepted is None or c[4] == accepted]

    def clear_records(self):
        with self._lock:
            self.wire.clear()
            self.sent.clear()
            self.host_commands.clear()

    # ---------------------------------------------------------------- line
    def host_baud(self):
        try:
            attrs = termios.tcgetattr(self._master)
        except termios.error:
            return 0
        return BAUDS.get(attrs[5], 0)

    def _speed_ok(self, host):
        return not self.speed_rule or host == self.baud

    def switch_off(self):
        """Switched off: every byte on the line is lost, nothing is sent."""
        with self._lock:
            self.powered = False
            self._note('switched off')

    def switch_on(self):
        """Switched on: back at its power-on speed with nothing half-done."""
        with self._lock:
            self.powered = True
            self._queue.clear()
            self._decoder.reset()
            self._lexer.reset()
            self._monitor.reset()
            self.baud = self.power_on_baud
            self._status_sent = self.status_byte()
            self._note('switched on, speed %d' % self.baud)

    def fall_silent(self):
        """From now on the printer sends nothing."""
        with self._lock:
            self.silent_after = self._answered

    def hold(self):
        """Stops reading the line: what the host writes waits in it."""
        with self._lock:
            self._holding = True
            self._note('holding the line')

    def hold_after(self, count):
        """Holds the line once it has read that many more bytes of labels
        (a printer whose buffer filled in the middle of a label)."""
        with self._lock:
            self._hold_in = count

    def release(self):
        """Reads the line again."""
        with self._lock:
            self._holding = False
            self._last_input = time.time()
            self._note('reading the line again')

    def held_answers(self):
        with self._lock:
            return len(self._held)

    def release_answers(self):
        """Sends the answers held behind labels, and what waited behind them."""
        with self._lock:
            held, self._held = self._held, []
            self._note('answering %d held' % len(held))
            for data in held:
                self._send(data)

    def waiting(self):
        """Bytes the host wrote that the printer has not read yet (those
        the line's own buffer holds on the printer's side)."""
        try:
            return struct.unpack('i', fcntl.ioctl(self._master, termios.FIONREAD, b'\0' * 4))[0]
        except OSError:
            return 0

    def set_line_speed(self, baud):
        """The line's speed as another program left the port before the host
        opens it."""
        attrs = termios.tcgetattr(self._slave)
        attrs[4] = attrs[5] = getattr(termios, 'B%d' % baud)
        termios.tcsetattr(self._slave, termios.TCSANOW, attrs)

    # ------------------------------------------------------------- pacing
    def _read_size(self):
        """No more than is left before the next pause or hold."""
        size = 4096
        if self.pace:
            size = min(size, self.pace[0] - self._paced)
        if self._hold_in is not None:
            size = min(size, self._hold_in)
        return max(1, size)

    def _count_paced(self, n):
        if not self._decoder.in_label():
            return
        if self._hold_in is not None:
            self._hold_in -= n
            if self._hold_in <= 0:
                self._hold_in = None
                self._holding = True
                self._note('holding the line')
        if not self.pace:
            return
        self._paced += n
        if self._paced >= self.pace[0]:
            self._paced = 0
            self.pauses += 1
            self._resume_at = time.time() + self.pace[1]
            self._note('pausing %.1f s' % self.pace[1])
            if self.xoff:
                self._send([XOFF])

    def _pausing(self, now):
        if self._resume_at is None:
            return False
        if now < self._resume_at:
            return True
        self._resume_at = None
        self._last_input = now
        self._note('reading again after a pause')
        if self.xoff:
            self._send([XON])
        return False

    def _send(self, data):
        if self._held:
            self._held.append(data)
            return
        host = self.host_baud()
        if not self.powered:
            self.sent.append((time.time(), host, self.baud, 'out-off', bytes(data)))
            self._logbytes('out-off', host, data)
            return
        if self.silent_after is not None and self._answered >= self.silent_after:
            self.sent.append((time.time(), host, self.baud, 'out-silent', bytes(data)))
            self._logbytes('out-silent', host, data)
            return
        self._answered += len(data)
        ok = self._speed_ok(host)
        self.sent.append((time.time(), host, self.baud, 'out' if ok else 'out-dropped', bytes(data)))
        self._logbytes('out' if ok else 'out-dropped', host, data)
        if ok and self._master is not None:
            try:
                os.write(self._master, bytes(data))
            except OSError:
                pass

    def _status_changed(self):
        b = self.status_byte()
        if b != self._status_sent:
            self._status_sent = b
            self._note('status 0x%02X' % b)
            self._send([b])

    def _run(self):
        # A printer takes each byte as it comes down the line, at the speed
        # it was sent at, and answers a probe at once. Read late on a busy
        # machine, bytes the host sent before it changed speed would be
        # taken at the new speed and a probe answered after the host gave
        # up: the thread runs ahead of ordinary programs where the system
        # allows it.
        try:
            os.sched_setscheduler(threading.get_native_id(), os.SCHED_FIFO, os.sched_param(1))
            self.reads_ahead = True
        except (AttributeError, OSError):
            self.reads_ahead = False
            self._note('reads the line at ordinary priority: late on a busy machine')
        while not self._stop.is_set():
            now = time.time()
            with self._lock:
                for item in list(self._recover):
                    if now >= item[0]:
                        self._recover.remove(item)
                        self.errors &= ~item[1]
                        self._note('recovered from 0x%02X' % item[1])
                        self._status_changed()
                        self._drain()
                # Silence ends a label only while the printer reads the line:
                # what it does not read yet may be the rest of the label.
                reading = not self._holding and not self._pausing(now)
                # Nor is it silence while bytes wait in the line: a thread
                # of this simulator that ran late reads them first.
                if (reading and self._decoder.in_label() and not self._decoder.pending()
                        and self.label_timeout and now - self._last_input > self.label_timeout
                        and self._decoder.label.printed_rows and not self.waiting()):
                    self._decoder.finish('idle')
                    self._status_changed()
                holding = (self.error_holds_input and self.errors) or not reading
            if holding:
                time.sleep(0.01)
                continue
            try:
                r, _, _ = select.select([self._master], [], [], 0.01)
            except (OSError, ValueError):
                break
            if not r:
                continue
            with self._lock:
                # A hold that came meanwhile leaves the bytes in the line.
                if self._holding:
                    continue
                try:
                    data = os.read(self._master, self._read_size())
                except OSError:
                    data = None
                if data:
                    self._last_input = time.time()
                    self._receive(data)
                    self._count_paced(len(data))
            if data is None:
                time.sleep(0.01)

    def _receive(self, data):
        host = self.host_baud()
        if not self.powered:
            self.wire.append((time.time(), host, self.baud, 'in-off', data))
            self._logbytes('in-off', host, data)
            return
        ok = self._speed_ok(host)
        self.wire.append((time.time(), host, self.baud, 'in' if ok else 'in-dropped', data))
        self._logbytes('in' if ok else 'in-dropped', host, data)
        for cmd, buf in self._monitor.feed(data):
            self.host_commands.append((host, self.baud, cmd, buf[:1], ok))
        if not ok:
            return
        for cmd, buf in self._lexer.feed(data):
            if cmd == D.STATUS_REQUEST and self.errors and not self.old:
                # Asked while an error holds the job: answered at once.
                self._send([self.status_byte()])
                continue
            self._queue.append((cmd, buf))
        self._drain()

    def _drain(self):
        """Executes received commands; while an error is set the rest stay
        queued until it clears."""
        while self._queue and not self.errors:
            cmd, buf = self._queue.popleft()
            was = self._decoder.in_label()
            done = len(self.labels)
            self._decoder.execute(cmd, buf)
            if len(self.labels) != done:
                self._label_just_done = True
                if self._held:
                    self.release_answers()
            elif cmd not in (D.STATUS_REQUEST,):
                self._label_just_done = False
            if cmd in (D.RAW_ROW, D.PACKED_ROW):
                self.rows_printed += 1
                for arm in list(self._arms):
                    if self.rows_printed >= arm[0]:
                        self._arms.remove(arm)
                        self._trip(arm[1], arm[2])
            if was != self._decoder.in_label():
                self._status_changed()

    # ------------------------------------------------------------ commands
    def _control(self, cmd, op):
        if self.old:
            answer = self.answers.get(cmd)
            if answer is not None:
                self._send([answer])
            return
        if cmd in self.answers:
            self._send([self.answers[cmd]])
            return
        if cmd == D.STATUS_REQUEST:
            self._send([self.status_byte()])
        elif cmd == D.PROBE:
            if self.hold_label_answers and self._label_just_done:
                self._held.append([PROBE_ANSWER])
                self._note('answer held')
            else:
                self._send([PROBE_ANSWER])
        elif cmd == D.MODEL_QUERY:
            if self.model_code is not None:
                self._send([self.model_code])
        elif cmd == D.OLD_QUERY:
            self._send([self.firmware])
        elif cmd == D.SPEED:
            baud = SPEED_CODES.get(op)
            if baud == 115200 and self.model not in C_FAMILY_300:
                baud = None
            if baud:
                self._note('speed %d -> %d' % (self.baud, baud))
                self.baud = baud
        elif cmd == D.RESET:
            self._decoder.reset()
            self.baud = option_speed(self.model, self.option_byte) or self.power_on_baud
            self._pending_option = self.option_byte
            self._note('reset, speed %d' % self.baud)
            self._status_changed()
        elif cmd == D.OPTION and self.model in C_FAMILY:
            if op == 0xAA:
                r = self._pending_option
                if option_valid(self.model, r):
                    self.option_byte = r
                    self._note('option byte 0x%02X stored' % r)
                    self._send([ACK])
                else:
                    self._pending_option = self.option_byte
                    self._note('option byte 0x%02X refused' % r)
                    self._send([INVALID])
            elif op & 0xE0 == 0 and op & 0x08 == 0:
                bit = 1 << (op & 0x07)
                if op & 0x10:
                    self._pending_option |= bit
                else:
                    self._pending_option &= ~bit
        elif cmd == D.READ_OPTION and self.model in C_FAMILY:
            self._send([self.option_byte])
        elif cmd in (D.RAW_ROW, D.PACKED_ROW):
            pass

    def _label_done(self, label):
        self.labels.append(label)
        if self.out_dir:
            ext = 'png' if self.png else 'pbm'
            number = self._first_number + len(self.labels) - 1
            path = os.path.join(self.out_dir, 'label_%04d.%s' % (number, ext))
            label.save(path)
            label.path = path
            self._note('label %d (%d rows, ended %s) saved to %s'
                       % (len(self.labels), len(label.rows), label.ended, path))
        self._cond.notify_all()

    def _trip(self, bit, recover_after):
        self.errors |= bit
        self._note('error 0x%02X' % bit)
        self._status_changed()
        if recover_after is not None:
            self._recover.append([time.time() + recover_after, bit])

    # ----------------------------------------------------------------- log
    def _note(self, text):
        if self._log:
            self._log.write('%10.6f note %s\n' % (time.time() - self._t0, text))

    def _logbytes(self, what, host, data):
        if self._log:
            self._log.write('%10.6f %-11s host %6d printer %6d  %s\n' % (
                time.time() - self._t0, what, host, self.baud,
                ' '.join('%02X' % b for b in data)))
