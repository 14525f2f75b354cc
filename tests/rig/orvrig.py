"""Shared by the host checks: Windows programs run in the rig's prefix, paths
on both sides, waits that poll a condition, and the unittest runner.

The rig (tests/rig/rig.sh) and ctest set ORV_BIN, ORV_WINE, ORV_SOURCE and
WINEPREFIX; run by hand, the defaults point at build/ beside the sources.
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

SOURCE = os.path.abspath(os.environ.get('ORV_SOURCE') or
                         os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
BIN = os.environ.get('ORV_BIN') or os.path.join(SOURCE, 'build', 'bin')
WINE = os.environ.get('ORV_WINE') or os.path.join(SOURCE, 'tests', 'rig', 'wine-run.sh')
PREFIX = os.environ.get('WINEPREFIX') or os.path.join(BIN, '..', 'wineprefix')

# The printer simulator is a package of the source tree.
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'printersim'))


def copy_live(src, dst):
    """cp -a of a tree other tests of the run are writing: a file that
    vanishes during the copy (a temporary file) is not an error."""
    r = subprocess.run(['cp', '-a', src, dst], stderr=subprocess.PIPE, text=True)
    errors = [line for line in r.stderr.splitlines() if 'No such file or directory' not in line]
    if r.returncode != 0 and errors:
        raise RuntimeError('copying %s failed: %s' % (src, '\n'.join(errors)))


def copy_users(src, dst):
    """The users' folders without their temporary files: other tests' and
    earlier runs' leftovers there can grow to hundreds of MB, and a rig of
    its own starts with an empty Temp folder."""
    os.mkdir(dst)
    for user in os.listdir(src):
        s, d = os.path.join(src, user), os.path.join(dst, user)
        if not os.path.isdir(s) or os.path.islink(s):
            copy_live(s, d)
            continue
        os.mkdir(d)
        for name in os.listdir(s):
            if name == 'Temp':
                os.mkdir(os.path.join(d, name))
            else:
                copy_live(os.path.join(s, name), os.path.join(d, name))


# Wine's own system files, which no test writes: a copy of a prefix links
# them (hundreds of MB) and copies everything else, so that a file one rig
# writes in place (a module of the Kalto folder, the catalogue) never changes
# under another.
_LINKED = ('system32', 'syswow64', 'winsxs')


def clone_prefix(base, prefix):
    """A copy of the prefix base at prefix (a new folder), without its users'
    temporary files and its server's socket folder."""
    os.mkdir(prefix)
    for name in os.listdir(base):
        src, dst = os.path.join(base, name), os.path.join(prefix, name)
        if name == 'drive_c':
            os.mkdir(dst)
            for sub in os.listdir(src):
                s, d = os.path.join(src, sub), os.path.join(dst, sub)
                if sub == 'windows':
                    os.mkdir(d)
                    for part in os.listdir(s):
                        if part in _LINKED:
                            subprocess.run(['cp', '-al', os.path.join(s, part), os.path.join(d, part)], check=True)
                        else:
                            copy_live(os.path.join(s, part), os.path.join(d, part))
                elif sub == 'users':
                    copy_users(s, d)
                else:
                    copy_live(s, d)
        elif name != 'wineserver':
            copy_live(src, dst)


_watching = []


def watch(mark, *args):
    """Starts tests/rig/rig_watch.py for this process: once this process
    has ended, however, it ends every process that carries mark (NAME=VALUE)
    in its environment. The watcher runs in a session of its own, outside
    this process's tree, so that what kills the tree does not kill it; its
    input is a pipe whose other end only this process holds."""
    read_fd, write_fd = os.pipe()
    watcher = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'rig_watch.py')
    # Without the marks: a watcher is never ended by another (an entry's by
    # its own rig's), and so always finishes its clean-up.
    env = {k: v for k, v in os.environ.items() if k not in ('ORV_ENTRY_MARK', 'ORV_RIG_MARK')}
    subprocess.run(['setsid', '-f', sys.executable, watcher, mark] + list(args), stdin=read_fd, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    os.close(read_fd)
    _watching.append(write_fd)  # open until this process ends
    return write_fd


def _watch_this_check():
    """A host check ended from outside (ctest's time-out) takes the
    programs it started with it, Wine's detached ones too; one that ends by
    itself leaves them as before."""
    import atexit
    mark = '%d.%d' % (os.getpid(), time.time_ns())
    os.environ['ORV_ENTRY_MARK'] = mark
    fd = watch('ORV_ENTRY_MARK=' + mark, '--unless-told')
    atexit.register(os.write, fd, b'done\n')


if __name__ != '__main__':
    _watch_this_check()


def own_rig():
    """Gives this test program a rig of its own: a copy of the run's prefix,
    its own Wine server and its own Xvfb display. Its programs then share
    nothing with the other tests of the run (folders, registry, windows,
    DDE, COM ports), which need no locks against it and run beside it. The
    copy is taken from the prefix as the run found it (ORV_RIG_SNAPSHOT,
    which scripts/test.sh takes before the first test), so that what another
    test has set up for a while (an administrator file, a replaced
    catalogue) never comes with it; run by hand, from the prefix as it is."""
    global PREFIX
    import atexit
    import shutil
    base = os.environ.get('ORV_RIG_SNAPSHOT') or PREFIX
    if not os.path.isdir(os.path.join(base, 'drive_c')):
        base = PREFIX
    own = tempfile.mkdtemp(prefix='own-rig-', dir=os.path.join(BIN, '..'))
    prefix = os.path.join(own, 'wineprefix')
    # Before anything of the rig starts: whatever ends this process (ctest's
    # time-out kills it), the watcher then ends the rig and removes it.
    os.environ['ORV_RIG_MARK'] = own
    watch('ORV_RIG_MARK=' + own, '--prefix', prefix, '--remove', own)
    clone_prefix(base, prefix)
    log = open(os.path.join(own, 'rig.log'), 'ab')
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', '1280x1024x24',
                             '-nolisten', 'tcp'], pass_fds=(write_fd,), stdout=log, stderr=log)
    os.close(write_fd)
    # Xvfb writes the number and the line end in two writes and dies when the
    # second finds the pipe closed: read to the line end before closing.
    data = b''
    while not data.endswith(b'\n'):
        chunk = os.read(read_fd, 32)
        if not chunk:
            break
        data += chunk
    os.close(read_fd)
    number = data.decode().strip()
    if not number.isdigit():
        xvfb.kill()
        raise RuntimeError('Xvfb did not start (see %s)' % log.name)
    os.environ['DISPLAY'] = ':' + number
    os.environ['WINEPREFIX'] = PREFIX = prefix
    server = os.environ.get('WINESERVER', '/usr/lib/wine/wineserver')
    subprocess.run([server, '-p'], stdout=log, stderr=log, check=True)
    # The first two programs, detached from any output, start Wine's services
    # and the desktop (a program of a test would leave them its pipes).
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    holder = subprocess.Popen([WINE, exe('rig_desktop.exe')], **quiet)
    subprocess.run([WINE, 'rundll32.exe', 'user32.dll,GetDesktopWindow'], **quiet)

    def stop():
        holder.kill()
        holder.wait()
        subprocess.run([server, '-k'], stdout=log, stderr=log)
        xvfb.kill()
        xvfb.wait()
        log.close()
        shutil.rmtree(own, ignore_errors=True)

    atexit.register(stop)


def config_tree(raw):
    """The suite's configuration file (UTF-16 bytes) as an element tree. The
    store writes a value name as its element name as it stands, spaces and
    all ("Label Type"), digits first too (the library list's "1"); such
    names are read here with underscores ("Label_Type", "_1")."""
    import re
    import xml.etree.ElementTree as ET

    def name(m):
        n = m.group(2).strip().replace(' ', '_')
        if n and not (n[0].isalpha() or n[0] == '_'):
            n = '_' + n
        return '<%s%s>' % (m.group(1), n)

    text = re.sub(r'<(/?)([^<>="]+)>', name, raw.decode('utf-16'))
    return ET.fromstring(text)


def win(path):
    """The Windows name (drive Z:) of a host path."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def exe(name, folder=None):
    return os.path.join(folder or BIN, name)


class Ran:
    """What a finished program left: exit code and its output as text."""

    def __init__(self, rc, out, err):
        self.rc, self.out, self.err = rc, out, err

    def __repr__(self):
        return 'rc %d, out %r, err %r' % (self.rc, self.out[-300:], self.err[-300:])


def windows_args(args):
    """Arguments as a Windows program takes them: absolute host paths as
    their Windows names, everything else as text."""
    return [win(a) if a.startswith('/') else a for a in map(str, args)]


# Now and then Wine's loader ends at once with a failure and no word, before
# the program starts (tests/rig/wine-test.sh, which does the same for ctest's
# programs). No program gets through Wine's start in under 30 ms: a failure
# that fast is Wine's, and the program is started once more.
# On a loaded machine the give-up itself can take longer (over 30 ms in a
# third of the tries beside 16 busy loops); a run that failed within half a
# second having written nothing at all is Wine's too (every tool of the
# suite says why it fails).
WINE_GAVE_UP = 0.03
WINE_GAVE_UP_SILENT = 0.5


def _wine_gave_up(rc, began, said=None):
    took = time.monotonic() - began
    return rc != 0 and (took < WINE_GAVE_UP or (said == b'' and took < WINE_GAVE_UP_SILENT))


def _note_wine_gave_up(program, rc):
    sys.stderr.write('orvrig: Wine ended at once (exit status %d) before %s started; starting it again\n'
                     % (rc, program))


def run(program, *args, folder=None, cwd=None, timeout=120, stdin=None):
    """Runs a Windows program of the build to its end. Arguments that are
    absolute host paths are passed as their Windows names."""
    cmd = [WINE, exe(program, folder)] + windows_args(args)
    for attempt in (1, 2):
        began = time.monotonic()
        # Its output goes to files, not pipes: a Wine program that starts a
        # process of Wine's own (a service of a rig's first program) hands it
        # the pipes, and a pipe read to its end would wait for that process
        # long after the program ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(cmd, cwd=cwd or BIN, stdin=subprocess.PIPE if stdin is not None else None,
                                    stdout=out, stderr=err)
            try:
                if stdin is not None:
                    proc.stdin.write(stdin)
                    proc.stdin.close()
                rc = proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                # What the program said before its time ran out: the case it hung in.
                for said in (out, err):
                    said.seek(0)
                    sys.stdout.write(said.read().decode('utf-8', 'replace')[-6000:])
                raise
            out.seek(0)
            err.seek(0)
            said_out, said_err = out.read(), err.read()
        if attempt == 2 or not _wine_gave_up(rc, began, said_out + said_err):
            break
        _note_wine_gave_up(program, rc)
    return Ran(rc, said_out.decode('utf-8', 'replace'), said_err.decode('utf-8', 'replace'))


def tool(program, *args, timeout=120, folder=None, cwd=None):
    """Runs a test tool of the build to its end, as run() does, and gives its
    output with Windows line ends made plain. A tool that fails fails the
    check: its errors go to stderr whole, and the exception names the tool,
    its command and its exit code."""
    ran = run(program, *args, folder=folder, cwd=cwd, timeout=timeout)
    if ran.rc != 0:
        sys.stderr.write(ran.err)
        raise AssertionError('%s %s failed: %r' % (program, ' '.join(map(str, args[:1])), ran))
    return ran.out.replace('\r\n', '\n')


def zbar(path, encoding='latin-1'):
    """What zbarimg reads in an image: the symbol's text without the line end
    zbarimg adds, or None when it reads nothing."""
    proc = subprocess.run(['zbarimg', '-q', '--raw', path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if proc.returncode != 0:
        return None
    return proc.stdout.decode(encoding, 'replace').rstrip('\n')


def each(function, items, workers=4):
    """function(item) for every item, a few at a time (Wine takes a while
    to start a program, and the cases do not depend on each other); the
    results in the order of the items."""
    with ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(function, items))


# Programs started by start(): the only ones this run ever ends, by pid,
# so that other builds' test runs on the same machine keep theirs.
_started = []


def start(program, *args, folder=None, cwd=None, **popen):
    """Starts a Windows program and leaves it running. Under Wine the
    process of the pid is the Windows program itself."""
    popen.setdefault('stdout', subprocess.DEVNULL)
    popen.setdefault('stderr', subprocess.DEVNULL)
    for attempt in (1, 2):
        proc = subprocess.Popen([WINE, exe(program, folder)] + [str(a) for a in args],
                                cwd=cwd or BIN, **popen)
        try:
            rc = proc.wait(WINE_GAVE_UP)
        except subprocess.TimeoutExpired:
            break
        if attempt == 2 or rc == 0:
            break
        _note_wine_gave_up(program, rc)
        for pipe in (proc.stdin, proc.stdout, proc.stderr):
            if pipe:
                pipe.close()
    _started.append(proc)
    return proc


def _text(data):
    """A program's output as text, line ends as Python's text mode reads them."""
    return data.decode('utf-8', 'replace').replace('\r\n', '\n').replace('\r', '\n')


class Served:
    """A test tool kept running on its serve loop (tests/common/ServeLines.h):
    each call is one of its command lines, arguments mapped as run() maps
    them, and gives the Ran a run of its own would give. Wine takes seconds
    to start a program on a busy machine, and a check sends many commands.
    The tool is started by start(), so end_started() ends it too; a tool
    that ended, or did not answer within the timeout (None waits for ever),
    is ended and the next call starts another."""

    _MARK = re.compile(rb'\r?\n@rc (-?\d+)\r?\n')

    def __init__(self, program, *args, timeout=None):
        self.program, self.args, self.timeout = program, args, timeout
        self.proc = None

    # A call's own timeout: the tool's (DEFAULT), seconds, or None for ever.
    DEFAULT = object()

    def __call__(self, *args, timeout=DEFAULT):
        if self.proc is None or self.proc.poll() is not None:
            self.close()
            self.proc = start(self.program, *self.args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
            self.pending = b''
        line = '\t'.join(windows_args(args))
        timeout = self.timeout if timeout is Served.DEFAULT else timeout
        end = None if timeout is None else time.monotonic() + timeout
        err = b''
        try:
            self.proc.stdin.write(line.encode('utf-8') + b'\n')
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass
        out_fd, err_fd = self.proc.stdout.fileno(), self.proc.stderr.fileno()
        watched = [out_fd, err_fd]
        while True:
            m = self._MARK.search(self.pending)
            if m:
                out, self.pending = self.pending[:m.start()], self.pending[m.end():]
                # The tool wrote its errors before the marker.
                while err_fd in watched and select.select([err_fd], [], [], 0)[0]:
                    chunk = os.read(err_fd, 65536)
                    if not chunk:
                        break
                    err += chunk
                return Ran(int(m.group(1)), _text(out), _text(err))
            left = None if end is None else end - time.monotonic()
            ready = select.select(watched, [], [], left)[0] if left is None or left > 0 else []
            if not ready:
                return self._lost(err, 'no answer to %s within %s s' % (line, timeout))
            for fd in ready:
                chunk = os.read(fd, 65536)
                if fd == err_fd:
                    err += chunk
                    if not chunk:
                        watched.remove(err_fd)
                elif chunk:
                    self.pending += chunk
                else:
                    return self._lost(err, 'no answer to %s' % line)

    def _lost(self, err, why):
        out = self.pending
        rc = self.close()
        return Ran(-9, _text(out), _text(err) + '%s (the tool ended: exit code %s)' % (why, rc))

    def close(self):
        """Ends the tool (its input ends, so does its loop); its exit code."""
        proc, self.proc = self.proc, None
        if proc is None:
            return None
        if proc.poll() is None:
            try:
                proc.stdin.close()
                proc.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                proc.ended_here = True
                proc.kill()
                proc.wait()
        for pipe in (proc.stdin, proc.stdout, proc.stderr):
            try:
                pipe.close()
            except OSError:
                pass
        return proc.returncode


def ended_from_outside(proc):
    """Whether a program start() started was ended by a signal that this
    run did not send (another run ending processes by name, for one)."""
    return proc.poll() is not None and proc.returncode < 0 and not getattr(proc, 'ended_here', False)


def end_started():
    """Ends every program start() started that still runs."""
    for proc in _started:
        if ended_from_outside(proc):
            print('note: %s was ended by signal %d from outside this test' % (proc.args[1], -proc.returncode))
        if proc.poll() is None:
            proc.ended_here = True
            proc.kill()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
    del _started[:]


def wait_for(condition, timeout, interval=0.05):
    """Polls condition() until it gives a true value or the deadline passes;
    returns its last value."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


def holds_open(pid, path):
    """Whether process pid has the file or device path open. A process that
    has ended holds nothing; one whose files cannot be read is an error, not
    a "no"."""
    fd_dir = '/proc/%d/fd' % pid
    try:
        names = os.listdir(fd_dir)
    except FileNotFoundError:
        return False
    for n in names:
        try:
            if os.readlink(os.path.join(fd_dir, n)) == path:
                return True
        except OSError:
            pass
    return False


class _TimedResult(unittest.TextTestResult):
    """Prints each test with the time it took."""

    def startTest(self, test):
        self._t0 = time.monotonic()
        super().startTest(test)

    def _took(self):
        return ' (%.1f s)' % (time.monotonic() - self._t0)

    def addSuccess(self, test):
        super(unittest.TextTestResult, self).addSuccess(test)
        self.stream.writeln('ok   %s%s' % (test.id(), self._took()))
        self.stream.flush()

    def addFailure(self, test, err):
        super(unittest.TextTestResult, self).addFailure(test, err)
        self.stream.writeln('FAIL %s%s' % (test.id(), self._took()))
        self.stream.flush()

    def addError(self, test, err):
        super(unittest.TextTestResult, self).addError(test, err)
        self.stream.writeln('ERROR %s%s' % (test.id(), self._took()))
        self.stream.flush()

    def addSkip(self, test, reason):
        super(unittest.TextTestResult, self).addSkip(test, reason)
        self.stream.writeln('skip %s: %s' % (test.id(), reason))


def main():
    """unittest's runner with a time per test; arguments select tests as
    unittest's own do (python3 check.py Class.test_name)."""
    try:
        unittest.main(module='__main__', testRunner=unittest.TextTestRunner(
            resultclass=_TimedResult, verbosity=0, stream=sys.stdout))
    finally:
        end_started()


if __name__ == '__main__' and sys.argv[1:2] == ['snapshot'] and len(sys.argv) == 4:
    # scripts/test.sh: the prefix as the run finds it, for the rigs of their own.
    clone_prefix(sys.argv[2], sys.argv[3])
