"""The rig around the tests, checked where it meets them: a program that
faults, a start Wine gives up on, a window with a caption on a display
without a window manager, a test ended at its time-out, a user's
designer session in the build's prefix before a test run, and the designer
command itself.

    rig_check.py Crash | WineStart | Unmanaged | Teardown | UserSession | DesignerCommand
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

import orvrig

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.dirname(os.path.abspath(orvrig.BIN))


def marked(mark):
    """(pid, command line) of every process whose environment holds mark."""
    want = mark.encode()
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % name, 'rb') as f:
                if want not in f.read().split(b'\0'):
                    continue
            with open('/proc/%s/cmdline' % name, 'rb') as f:
                found.append((int(name), f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip()))
        except OSError:
            pass
    return found


def kill_marked(mark):
    """What a failed check leaves is ended here, so that it holds nothing of
    the run's."""
    for _ in range(50):
        pids = marked(mark)
        if not pids:
            return
        for pid, _cmd in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.1)


def own_build(test, prefix):
    """A build folder of its own over this build's programs and tests, so
    that the scripts run in it start a rig and prefixes of their own; and
    the environment to run them in: the run's rig stays out, this check's
    mark stays in, so that its time-out ends them too."""
    build = tempfile.mkdtemp(prefix=prefix, dir=BUILD)
    test.addCleanup(shutil.rmtree, build, True)
    os.symlink(orvrig.BIN, os.path.join(build, 'bin'))
    shutil.copy(os.path.join(BUILD, 'program-files.txt'), build)
    with open(os.path.join(build, 'CTestTestfile.cmake'), 'w') as f:
        f.write('subdirs([=[%s]=])\n' % BUILD)
    # The template this build made, so that no wineboot is needed.
    template = os.path.join(BUILD, 'prefix-template')
    if os.path.isdir(template):
        orvrig.clone_prefix(template, os.path.join(build, 'prefix-template'))
    env = {k: v for k, v in os.environ.items() if k not in ('WINEPREFIX', 'DISPLAY', 'ORV_RIG_SNAPSHOT')}
    env['ORV_BUILD_DIR'] = build
    return build, env


class Crash(unittest.TestCase):
    """A program that faults ends at once, with its output and a failing
    exit code, in the run's rig and in a rig of its own: no debugger holds
    it until ctest's time-out."""

    def test_a_faulting_program_ends_at_once_with_its_output(self):
        crash = orvrig.exe('rig_crash.exe')
        cases = [
            ('run rig', [os.path.join(HERE, 'wine-test.sh'), crash]),
            ('own rig', [sys.executable, os.path.join(HERE, 'in_own_rig.py'), crash]),
        ]
        for name, cmd in cases:
            with self.subTest(name):
                t0 = time.monotonic()
                try:
                    p = subprocess.run(cmd, cwd=orvrig.BIN, stdin=subprocess.DEVNULL, capture_output=True,
                                       timeout=120)
                except subprocess.TimeoutExpired as e:
                    self.fail('the faulting program still runs after 120 s: %r' % (e.stderr or b'')[-500:])
                out = p.stdout.decode('utf-8', 'replace')
                self.assertNotEqual(p.returncode, 0, out)
                self.assertIn('rig_crash: writing through a null pointer', out)
                self.assertNotIn('still running', out)
                print('%s: exit code %d after %.1f s' % (name, p.returncode, time.monotonic() - t0))


class WineStart(unittest.TestCase):
    """Wine's loader now and then ends at once with a failure and no word,
    before the program starts: the rig's run() and start() start the
    program once more then, and give what the program itself did; a
    program that fails after the bound is started once."""

    # The stand-in launcher below is a shell script: on a loaded machine its
    # own start takes longer than Wine's give-up (10 ms), so the check moves
    # the bound to what a start of a script takes there. The rule is the
    # same for any bound.
    BOUND = 3.0

    def launcher(self, body):
        """A stand-in for the rig's Wine launcher running body (sh), which
        may exec Wine as "$WINE"; and a count of its starts."""
        folder = tempfile.mkdtemp(prefix='wine_start_', dir=BUILD)
        self.addCleanup(shutil.rmtree, folder, True)
        count = os.path.join(folder, 'starts')
        path = os.path.join(folder, 'launcher.sh')
        with open(path, 'w') as f:
            f.write('#!/bin/sh\necho start >>"%s"\nFIRST="%s"\nWINE="%s"\n%s\n'
                    % (count, os.path.join(folder, 'first'), orvrig.WINE, body))
        os.chmod(path, 0o755)
        self.addCleanup(setattr, orvrig, 'WINE', orvrig.WINE)
        self.addCleanup(setattr, orvrig, 'WINE_GAVE_UP', orvrig.WINE_GAVE_UP)
        orvrig.WINE, orvrig.WINE_GAVE_UP = path, self.BOUND

        def starts():
            """The starts since the last call; the next start is a first."""
            n = len(open(count).read().split()) if os.path.exists(count) else 0
            for path in (count, os.path.join(folder, 'first')):
                if os.path.exists(path):
                    os.unlink(path)
            return n
        return starts

    def run_and_start(self):
        """What run() and start() gave for rig_crash.exe: (exit code, output)."""
        ran = orvrig.run('rig_crash.exe')
        yield ran.rc, ran.out
        proc = orvrig.start('rig_crash.exe', stdout=subprocess.PIPE)
        out = proc.communicate(timeout=120)[0].decode('utf-8', 'replace')
        yield proc.returncode, out

    def test_a_start_wine_gave_up_on_is_made_once_more(self):
        starts = self.launcher('[ -e "$FIRST" ] || { : >"$FIRST"; exit 1; }\nexec "$WINE" "$@"')
        for name, (rc, out) in zip(('run', 'start'), self.run_and_start()):
            with self.subTest(name):
                self.assertIn('rig_crash: writing through a null pointer', out, (rc, out))
                self.assertNotEqual(rc, 0)
                self.assertEqual(starts(), 2)

    def test_a_program_that_fails_after_the_bound_is_started_once(self):
        starts = self.launcher('sleep %g\nexit 1' % (self.BOUND + 1))
        for name, (rc, out) in zip(('run', 'start'), self.run_and_start()):
            with self.subTest(name):
                self.assertEqual((rc, out), (1, ''))
                self.assertEqual(starts(), 1)


class Unmanaged(unittest.TestCase):
    """A window with a caption, as every main window has, is no managed one
    on the rig's display, which has no window manager: Wine makes it an
    override-redirect window, which no hide or move waits on a manager for
    (a managed one waits about two seconds at each hide)."""

    def test_a_window_with_a_caption_is_override_redirect(self):
        title = 'rig probe ' + uuid.uuid4().hex[:8]
        proc = orvrig.start('rig_window.exe', '--probe', title, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(proc.wait, 30)
        self.addCleanup(proc.stdin.close)
        self.assertEqual(proc.stdout.readline().decode().strip(), 'shown')
        info = subprocess.run(['xwininfo', '-name', title], capture_output=True, text=True, timeout=60)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn('Map State: IsViewable', info.stdout)
        self.assertIn('Override Redirect State: yes', info.stdout)


# The probe entries of Teardown, run by the nested ctest.
def probe_own_rig(ready):
    """An entry in a rig of its own that starts what such tests start and
    then hangs: a Windows program Wine detaches from this process (cmd's
    start), one this process started, and a host helper in a session of its
    own, as a daemon would be."""
    orvrig.own_rig()
    orvrig.run('cmd', '/c', 'start', 'rig_desktop.exe')
    orvrig.start('rig_desktop.exe')
    subprocess.Popen(['sleep', '3600'], start_new_session=True)
    own = os.path.dirname(orvrig.PREFIX)
    probe = 'ORV_TEARDOWN_PROBE=' + os.environ['ORV_TEARDOWN_PROBE']
    orvrig.wait_for(lambda: len([c for _p, c in marked(probe) if 'rig_desktop.exe' in c]) >= 3, 30)
    with open(ready, 'w') as f:
        f.write(own)
    print('programs up', flush=True)
    time.sleep(3600)


class Teardown(unittest.TestCase):
    """ctest ends an entry at its time-out by killing its process tree; the
    entry's rig (Wine server and services of its own prefix, its display)
    and every program the entry started, detached by Wine or not, are gone
    soon after, and an own rig's folder with them."""

    TIMEOUT = 60  # what the probe's rig needs to come up on a busy machine
    # Each probe says "programs up" once what it starts runs; its time-out
    # then comes this many seconds later (ctest's TIMEOUT_AFTER_MATCH), the
    # time this check needs to see what runs.
    UP_TIMEOUT = 5

    def test_an_entry_ended_at_its_time_out_leaves_nothing_running(self):
        work = tempfile.mkdtemp(prefix='rig-teardown-', dir=BUILD)
        self.addCleanup(shutil.rmtree, work, True)
        probe = 'ORV_TEARDOWN_PROBE=' + uuid.uuid4().hex
        self.addCleanup(kill_marked, probe)
        ready = os.path.join(work, 'own.ready')
        env = ';'.join([probe, 'ORV_BIN=' + orvrig.BIN, 'ORV_SOURCE=' + orvrig.SOURCE,
                        'ORV_WINE=' + orvrig.WINE, 'PYTHONPATH=' + HERE])
        entries = {
            # A python driver that made a rig of its own.
            'own_rig': [sys.executable, os.path.abspath(__file__), 'probe-own', ready],
            # A test program in the run's rig that started another.
            'run_rig': [os.path.join(HERE, 'wine-test.sh'), 'cmd', '/c',
                        'start rig_desktop.exe --up {0} & rig_desktop.exe --when-up {0}'.format(uuid.uuid4().hex)],
        }
        with open(os.path.join(work, 'CTestTestfile.cmake'), 'w') as f:
            for name, cmd in entries.items():
                f.write('add_test(%s %s)\n' % (name, ' '.join('[=[%s]=]' % a for a in cmd)))
                f.write('set_tests_properties(%s PROPERTIES TIMEOUT %d TIMEOUT_AFTER_MATCH [=[%d;programs up]=] '
                        'WORKING_DIRECTORY [=[%s]=] ENVIRONMENT [=[%s]=])\n'
                        % (name, self.TIMEOUT, self.UP_TIMEOUT, orvrig.BIN, env))
        seen = set()
        ctest = subprocess.Popen(['ctest', '--test-dir', work, '-j', '2', '--output-on-failure'],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        while ctest.poll() is None:
            # What each entry had running before its time-out.
            seen.update(cmd for _pid, cmd in marked(probe))
            time.sleep(0.5)
        out = ctest.stdout.read().decode('utf-8', 'replace')
        self.assertEqual(out.count('***Timeout'), 2, out)
        self.assertTrue(os.path.exists(ready), 'the own rig was not up within %d s:\n%s' % (self.TIMEOUT, out))
        own = open(ready).read()
        self.addCleanup(shutil.rmtree, own, True)
        self.assertTrue(any('wineserver' in c for c in seen), seen)
        self.assertTrue(any('Xvfb' in c for c in seen), seen)
        self.assertGreaterEqual(len([c for c in seen if 'rig_desktop.exe' in c]), 2, seen)
        left = orvrig.wait_for(lambda: not marked(probe), 30) or marked(probe)
        self.assertEqual(left, True, 'still running 30 s after the time-out:\n' +
                         '\n'.join('%d %s' % pc for pc in (left if left is not True else [])))
        self.assertFalse(os.path.exists(own), 'the own rig\'s folder stays')


class UserSession(unittest.TestCase):
    """The README's order: the designer run by scripts/run-designer.sh in the
    build's prefix, where a German session's print leaves its label type for
    the printer; then the test command. The print tests still print."""

    MODEL, COM = 0x8000, 9
    GERMAN_TYPE = 'Adressetikett 89 x 28 mm'

    def test_a_users_stored_label_type_does_not_reach_the_print_tests(self):
        build, env = own_build(self, 'rig-session-')

        # What scripts/run-designer.sh sets up before the designer starts,
        # then what the session stored: the print manager takes the label
        # type of the label it prints as the printer's.
        key = 'Orvane Printer\\Installed Printers\\'
        session = r'''
            set -e
            source "$1/tests/rig/rig.sh"
            rig_start "$ORV_BUILD_DIR"
            trap rig_stop EXIT
            rig_install "$ORV_BUILD_DIR"
            "$RIG_WINE" "$ORV_BUILD_DIR/bin/designer_setup_testtool.exe"
            installed=$("$RIG_WINE" "$ORV_BUILD_DIR/bin/designer_setup_testtool.exe" "$2" "$3" | tr -d '\r')
            printer=$(sed -n 's/^installed \(.*\) on .*$/\1/p' <<<"$installed")
            [ -n "$printer" ] || { echo "no printer installed: $installed" >&2; exit 1; }
            "$RIG_WINE" "$ORV_BUILD_DIR/bin/PMSEND.EXE" --set-string "$4$printer" "Label Type" "$5"
            echo "stored for $printer"
        '''
        r = subprocess.run(['bash', '-c', session, 'session', orvrig.SOURCE, '0x%X' % self.MODEL,
                            'COM%d' % self.COM, key, self.GERMAN_TYPE],
                           env=env, capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        print(r.stdout.strip())

        r = subprocess.run(['bash', os.path.join(orvrig.SOURCE, 'scripts', 'test.sh'), '-R', '^system_print_serial$'],
                           env=dict(env, ORV_NO_BUILD='1'), capture_output=True, text=True, timeout=900)
        self.assertEqual(r.returncode, 0, r.stdout[-6000:] + r.stderr[-2000:])
        self.assertIn('100% tests passed', r.stdout)


class DesignerRun:
    """scripts/run-designer.sh as a user starts it from a terminal (a
    process group of its own, no display), with the build as it stands; the
    processes it starts carry a mark of this run in their environment."""

    SCRIPT = os.path.join(orvrig.SOURCE, 'scripts', 'run-designer.sh')

    def __init__(self, build, env, *args):
        self.build = build
        value = uuid.uuid4().hex
        self.mark = 'ORV_DESIGNER_RUN=' + value
        self.env = dict(env, ORV_NO_BUILD='1', ORV_DESIGNER_RUN=value)
        self.lines = []
        self.seen = set()
        self.proc = subprocess.Popen(['bash', self.SCRIPT] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip('\n'))

    def output(self):
        return '\n'.join(self.lines)

    def left(self):
        """What this run started that still runs."""
        return marked(self.mark)

    def display(self):
        for line in self.lines:
            m = re.search(r'DISPLAY=(:\d+)', line)
            if m:
                return m.group(1)
        return None

    def finish(self, timeout):
        """The exit code, noting what of the run was seen meanwhile."""
        end = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < end:
            self.seen.update(cmd for _pid, cmd in self.left())
            time.sleep(0.2)
        if self.proc.poll() is None:
            raise AssertionError('the designer command still runs after %d s:\n%s' % (timeout, self.output()))
        self.reader.join(10)
        return self.proc.returncode

    def wine(self, program, *args, timeout=120):
        """A program of the build in the run's prefix and on its display."""
        env = dict(self.env, DISPLAY=self.display(), WINEPREFIX=os.path.join(self.build, 'wineprefix'),
                   WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
        return subprocess.run(['/usr/lib/wine/wine64', orvrig.exe(program)] + list(args),
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)

    def window(self, *action):
        """rig_window.exe on the designer's main window, in the run's prefix
        and on its display: its state line, or "none"."""
        return self.wine('rig_window.exe', 'ORVWIN_Main', *action, timeout=60).stdout.strip()

    def wait_designer(self, timeout=60):
        """Waits until the designer's main window shows on the display the
        run named."""
        orvrig.wait_for(lambda: self.proc.poll() is not None or self.display(), timeout)
        if not self.display():
            raise AssertionError('the designer command named no display:\n' + self.output())
        orvrig.wait_for(lambda: self.proc.poll() is not None or 'visible=1' in self.window(), timeout, 0.3)
        if self.proc.poll() is not None or 'visible=1' not in self.window():
            raise AssertionError('no designer window on %s:\n%s' % (self.display(), self.output()))


class DesignerCommand(unittest.TestCase):
    """The README's designer command where a user meets it, without a
    screen: it says which display the designer is on; a second run while one
    runs brings the designer forward and ends with a line that says so; and
    whichever way a run ends (the designer closed, Ctrl+C, a signal, a start
    that fails half-way), nothing it started is left."""

    def start(self, build, env, *args):
        run = DesignerRun(build, env, *args)
        self.addCleanup(kill_marked, run.mark)
        return run

    def assert_nothing_left(self, run):
        left = orvrig.wait_for(lambda: not run.left(), 30) or run.left()
        self.assertEqual(left, True, 'still running after the designer command ended:\n' +
                         '\n'.join('%d %s' % pc for pc in (left if left is not True else [])) +
                         '\n' + run.output())

    def test_a_second_run_brings_the_designer_forward_and_leaves_nothing(self):
        build, env = own_build(self, 'rig-designer-')
        first = self.start(build, env)
        first.wait_designer()
        display = first.display()
        self.assertIn('import -window root', first.output())
        self.assertIn('visible=1 iconic=1', first.window('minimize'))

        second = self.start(build, env)
        self.assertEqual(second.finish(60), 0, second.output())
        self.assertIn('already running', second.output())
        self.assertEqual(second.display(), display, second.output())
        # No display, simulator or Wine server of its own, and none left.
        self.assertFalse([c for c in second.seen if 'Xvfb' in c or 'printersim' in c or 'wineserver' in c],
                         second.seen)
        self.assert_nothing_left(second)
        # The designer's own second start brought it back; the first run
        # goes on as it was.
        self.assertIn('visible=1 iconic=0', first.window())
        self.assertIsNone(first.proc.poll(), first.output())

        # The user closes the designer: the first run ends with it.
        self.assertEqual(first.window('close'), 'closing')
        self.assertEqual(first.finish(60), 0, first.output())
        self.assert_nothing_left(first)
        self.assertTrue(any('Xvfb' in c for c in first.seen), first.seen)

    def test_a_run_ended_from_outside_leaves_nothing(self):
        build, env = own_build(self, 'rig-designer-')
        cases = [
            ('Ctrl+C', lambda run: os.killpg(run.proc.pid, signal.SIGINT)),
            ('SIGTERM', lambda run: os.kill(run.proc.pid, signal.SIGTERM)),
        ]
        for name, end in cases:
            with self.subTest(name):
                run = self.start(build, env)
                run.wait_designer()
                end(run)
                self.assertNotEqual(run.finish(60), 0, run.output())
                self.assert_nothing_left(run)

    def test_a_start_that_fails_half_way_leaves_no_display(self):
        build, env = own_build(self, 'rig-designer-')
        # A template whose settings are older and whose fonts folder cannot
        # be made: the start fails after its Xvfb is up.
        template = os.path.join(build, 'prefix-template')
        os.makedirs(os.path.join(template, 'drive_c', 'windows'), exist_ok=True)
        with open(os.path.join(template, '.orv-ready'), 'w') as f:
            f.write('1\n')
        fonts = os.path.join(template, 'drive_c', 'windows', 'Fonts')
        shutil.rmtree(fonts, ignore_errors=True)
        with open(fonts, 'w') as f:
            f.write('not a folder\n')
        run = self.start(build, env)
        self.assertNotEqual(run.finish(60), 0, run.output())
        # It failed after its display was up (the fonts come after it).
        self.assertIn('rig: Liberation fonts missing', run.output())
        self.assert_nothing_left(run)


    def designers_of(self, run):
        return [c for _p, c in run.left() if 'orvwin.exe' in c.lower()]

    def print_once(self, run):
        """A print from the designer over DDE, which starts the print
        manager as any print does; its command server comes up after its
        window."""
        work = tempfile.mkdtemp(prefix='prints-', dir=run.build)
        commands, answers = os.path.join(work, 'print.txt'), os.path.join(work, 'print.out')
        with open(commands, 'w') as f:
            f.write('[print]\n')
        orvrig.wait_for(lambda: run.wine('DDECLIENT.EXE', orvrig.win(commands), orvrig.win(answers)).returncode == 0
                        and open(answers).read().split()[-1:] == ['ack'], 60, 0.5)
        self.assertEqual(open(answers).read().split(), ['connected', 'ack'])
        return work

    def print_copies(self, run, work, copies):
        """That many copies in one job, handed over as the designer's Print
        does, to the printer the run installed and with its label type."""
        pbm = os.path.join(work, 'label.pbm')
        with open(pbm, 'wb') as f:
            f.write(b'P4\n560 48\n' + b''.join(bytes([0xF0 if (row // 8) % 2 else 0x0F]) * 70 for row in range(48)))
        sent = run.wine('PMSEND.EXE', '--port', 'COM9', '--model', '0x8000', '--copies', str(copies),
                        '--code', '659Y', '--desc', 'Standard address', '--name', 'Thirty', '--pbm', orvrig.win(pbm))
        self.assertEqual(sent.returncode, 0, sent.stdout + sent.stderr)

    def labels(self, build):
        """The labels the run's printer printed, in order, as read."""
        folder = os.path.join(build, 'printed-labels')
        return [open(os.path.join(folder, n), 'rb').read()
                for n in sorted(os.listdir(folder)) if n.startswith('label_')]

    def test_closing_the_designer_leaves_every_copy_printed(self):
        build, env = own_build(self, 'rig-designer-')
        run = self.start(build, env)
        run.wait_designer()
        self.print_copies(run, self.print_once(run), self.COPIES)
        # The user closes the designer at once, the copies not yet printed.
        self.assertEqual(run.window('close'), 'closing')
        self.assertEqual(run.finish(600), 0, run.output())
        printed = self.labels(build)
        self.assertEqual(len(printed), 1 + self.COPIES, run.output())
        # Every copy whole: the same label each time.
        self.assertEqual([i for i, c in enumerate(printed[1:]) if c != printed[1]], [])
        self.assertIn('the print manager prints the jobs it still holds', run.output())
        self.assert_nothing_left(run)

    def test_copies_left_at_ctrl_c_print_at_the_next_run(self):
        build, env = own_build(self, 'rig-designer-')
        run = self.start(build, env)
        run.wait_designer()
        self.print_copies(run, self.print_once(run), self.KEPT_COPIES)
        self.assertEqual(run.window('close'), 'closing')
        orvrig.wait_for(lambda: 'prints the jobs it still holds' in run.output() or run.proc.poll() is not None, 60)
        self.assertIn('prints the jobs it still holds', run.output())
        os.killpg(run.proc.pid, signal.SIGINT)
        self.assertNotEqual(run.finish(120), 0, run.output())
        self.assertIn('the jobs it has not printed are kept', run.output())
        self.assert_nothing_left(run)
        before = len(self.labels(build))

        # The next run's first print starts the print manager, which prints
        # the kept copies first; the designer closed, it prints them all.
        again = self.start(build, env)
        again.wait_designer()
        self.print_once(again)
        self.assertEqual(again.window('close'), 'closing')
        self.assertEqual(again.finish(600), 0, again.output())
        self.assert_nothing_left(again)
        printed = self.labels(build)
        # The first run's print, then the copies, each whole once, and the
        # second's print last.
        copies = [i for i, c in enumerate(printed) if c == printed[1]]
        self.assertEqual(len(copies), self.KEPT_COPIES, (before, copies, [len(c) for c in printed]))
        self.assertEqual(printed[-1], printed[0])
        # The copy on the line when the session ended reaches the printer
        # cut (the print manager stops writing it), and whole again later.
        others = len(printed) - 2 - self.KEPT_COPIES
        print('%d of %d copies printed before Ctrl+C, the rest at the next run; %d cut label(s)'
              % (before - 1, self.KEPT_COPIES, others))

    COPIES = 30
    KEPT_COPIES = 12

    def test_a_run_killed_outright_is_named_then_cleared_by_the_next(self):
        build, env = own_build(self, 'rig-designer-')
        killed = self.start(build, env)
        killed.wait_designer()
        display = killed.display()
        os.kill(killed.proc.pid, signal.SIGKILL)
        killed.finish(60)

        # Its designer is named with its display, and nothing is ended or
        # started while it may hold work.
        second = self.start(build, env)
        self.assertNotEqual(second.finish(120), 0, second.output())
        said = second.output()
        print(said)
        self.assertNotRegex(said, r'line \d+:|No such file|command not found', said)
        self.assertIn('still runs on DISPLAY=%s' % display, said)
        self.assertIn('unsaved work', said)
        self.assertFalse([c for c in second.seen if 'Xvfb' in c or 'printersim' in c or 'wineserver' in c],
                         second.seen)
        self.assertIn('visible=1', killed.window())

        # The advice followed: the designer closed there, the command again.
        self.assertEqual(killed.window('close'), 'closing')
        self.assertTrue(orvrig.wait_for(lambda: not self.designers_of(killed), 60), killed.left())
        third = self.start(build, env)
        third.wait_designer()
        print(third.output())
        self.assertIn('was ended outright; ending what it left', third.output())
        self.assertNotRegex(third.output(), r'line \d+:|No such file', third.output())
        self.assert_nothing_left(killed)
        self.assertEqual(third.window('close'), 'closing')
        self.assertEqual(third.finish(120), 0, third.output())
        self.assert_nothing_left(third)

    def test_a_catalogue_that_cannot_be_read_is_named_with_the_way_out(self):
        build, env = own_build(self, 'rig-designer-')
        prefix = os.path.join(build, 'wineprefix')
        orvrig.clone_prefix(os.path.join(build, 'prefix-template'), prefix)
        catalogue = os.path.join(prefix, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvLabels.xml')
        os.makedirs(os.path.dirname(catalogue), exist_ok=True)

        def folder():
            os.makedirs(catalogue)

        def garbage():
            with open(catalogue, 'wb') as f:
                f.write(b'\x00\xff<OrvLabels><LabelTypes locale="ENU"><Type0001>659Y;')

        for name, make in (('a folder', folder), ('garbage', garbage)):
            with self.subTest(name):
                shutil.rmtree(catalogue, ignore_errors=True)
                if os.path.isfile(catalogue):
                    os.unlink(catalogue)
                make()
                run = self.start(build, env, '--no-printer')
                self.assertNotEqual(run.finish(120), 0, run.output())
                said = run.output()
                print(said)
                self.assertIn('The label catalogue %s' % catalogue, said)
                self.assertIn('mv "%s" "%s.bad"' % (catalogue, catalogue), said)
                self.assertNotRegex(said, r'line \d+:')
                self.assert_nothing_left(run)


if __name__ == '__main__':
    if sys.argv[1:2] == ['probe-own']:
        probe_own_rig(sys.argv[2])
    else:
        orvrig.main()
