"""The rig around the tests, checked where it meets them: a program that
faults, a test ended at its time-out, and a user's designer session in the
build's prefix before a test run.

    rig_check.py Crash | Teardown | UserSession
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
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
        # A build folder of its own over this build's programs and tests, so
        # that its test command starts a run of its own.
        build = tempfile.mkdtemp(prefix='rig-session-', dir=BUILD)
        self.addCleanup(shutil.rmtree, build, True)
        os.symlink(orvrig.BIN, os.path.join(build, 'bin'))
        shutil.copy(os.path.join(BUILD, 'program-files.txt'), build)
        with open(os.path.join(build, 'CTestTestfile.cmake'), 'w') as f:
            f.write('subdirs([=[%s]=])\n' % BUILD)
        # The template this build made, so that no wineboot is needed.
        template = os.path.join(BUILD, 'prefix-template')
        if os.path.isdir(template):
            orvrig.clone_prefix(template, os.path.join(build, 'prefix-template'))
        # The run's rig stays out; this check's mark stays in, so that its
        # time-out ends the nested run too.
        env = {k: v for k, v in os.environ.items() if k not in ('WINEPREFIX', 'DISPLAY', 'ORV_RIG_SNAPSHOT')}
        env['ORV_BUILD_DIR'] = build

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


if __name__ == '__main__':
    if sys.argv[1:2] == ['probe-own']:
        probe_own_rig(sys.argv[2])
    else:
        orvrig.main()
