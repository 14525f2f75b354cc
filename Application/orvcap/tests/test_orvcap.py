#!/usr/bin/python3
"""Text capture end to end, in a rig of its own (a private prefix, Wine
server and display): DDE, the clipboard, the input, the system tray, the
registry and the configuration are this test's alone, so it takes no locks.

The programs run from a private program folder that holds the stand-in
designer (the recording DDE server) as ORVWIN.EXE, so the capture library
starts that one and the real program folder and designer stay untouched.
The cases themselves are GoogleTest suites of orvcap_rig_test.exe; the
stored settings are also read back here with Python's own XML parser."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import orvrig

sys.path.insert(0, os.path.join(orvrig.SOURCE, 'tests', 'system'))
import printcheck  # noqa: E402

MODULES = ['ORVUTIL.DLL', 'ORVCAP32.DLL', 'ORVCAP.EXE', 'ORVAPCAP.DLL', 'ORV32ENU.DLL',
           'orvcap_rig_test.exe', 'cap_test_recorder.exe', 'cap_test_source.exe']


def program_folder():
    folder = tempfile.mkdtemp(prefix='orvcap-programs-', dir=os.path.dirname(orvrig.PREFIX))
    for name in MODULES:
        shutil.copy2(orvrig.exe(name), folder)
    shutil.copy2(orvrig.exe('cap_test_recorder.exe'), os.path.join(folder, 'ORVWIN.EXE'))
    return folder


DESIGNER_MODULES = ['ORVUTIL.DLL', 'ORVCAP32.DLL', 'ORV32ENU.DLL', 'IMGMAN81.DLL', 'ORVGRID.DLL', 'ORVWIN.EXE',
                    'orvcap_rig_test.exe', 'designer_setup_testtool.exe', 'library_tool.exe']


# What printing from the designer adds to its program folder: the print
# manager, the capture program and the window a user copies from.
PRINT_MODULES = ['ORVPM.EXE', 'ORVCAP.EXE', 'ORVAPCAP.DLL', 'cap_test_source.exe']
PRINTER_MODEL = 0x8000
# The selection the print case copies (RealDesignerTest.cpp).
SELECTED = 'Ann "Annie" Lee\r\n9 Elm Rd [B] (x)\r\nDover, DE 19901'


def designer_folder():
    """A program folder with the real designer in it, started by the capture
    library like any installed one."""
    folder = tempfile.mkdtemp(prefix='orvcap-designer-', dir=os.path.dirname(orvrig.PREFIX))
    for name in DESIGNER_MODULES:
        shutil.copy2(orvrig.exe(name), folder)
    return folder


def config_file():
    """The configuration file the suite uses: the user's, else the common one."""
    users = glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'AppData', 'Roaming',
                                   'Orvane Printer', 'OrvConfig.xml'))
    common = glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvConfig.xml'))
    found = users or common
    return found[0] if found else None


def new_label_faults(label, text):
    """What differs between a printed label and the label the designer
    starts with holding text, laid out by the test itself: its address text
    over the whole printable area, in the default 12-point Arial, centred in
    the label's height (printcheck.Text: PIL and the host's font files)."""
    return printcheck.text_faults(printcheck.picture(label), printcheck.Text(text, (0, 0) + printcheck.WIDE))


def run_cases(pattern, folder, timeout):
    """Runs cases of orvcap_rig_test.exe from folder to the program's end.
    Its output goes to files, not pipes: a Windows program that a case left
    running (a designer the capture library started, a window a case did
    not end) keeps the pipes it was handed, and would hold the run until its
    time-out although the cases are over. Such programs are named."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        case = subprocess.Popen([orvrig.WINE, orvrig.exe('orvcap_rig_test.exe', folder),
                                 '--gtest_filter=' + pattern], cwd=orvrig.BIN, stdout=out, stderr=err)
        try:
            rc = case.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            case.kill()
            case.wait()
            out.seek(0)
            sys.stdout.write(out.read().decode('utf-8', 'replace')[-6000:])
            raise
        out.seek(0)
        err.seek(0)
        ran = orvrig.Ran(rc, out.read().decode('utf-8', 'replace'), err.read().decode('utf-8', 'replace'))
    for left in programs_of(folder):
        print('left running after the cases: %s' % left)
    return ran


def programs_of(folder):
    """The command lines of the programs of folder that still run."""
    windows = orvrig.win(folder).lower()
    found = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            cmd = open('/proc/%s/cmdline' % pid, 'rb').read().replace(b'\0', b' ').decode('utf-8', 'replace')
        except OSError:
            continue
        if windows in cmd.lower() or folder in cmd:
            found.append('%s %s' % (pid, cmd.strip()))
    return found


class Capture(unittest.TestCase):
    folder = None

    @classmethod
    def setUpClass(cls):
        cls.folder = program_folder()

    def run_cases(self, pattern):
        r = run_cases(pattern, self.folder, 280)
        print(r.out)
        if r.rc != 0:
            log = os.path.join(os.path.dirname(orvrig.PREFIX), 'rig.log')
            print('rig log:\n' + (open(log, errors='replace').read()[-3000:] if os.path.exists(log) else '(none)'))
        self.assertEqual(0, r.rc, 'cases %s failed:\n%s' % (pattern, r.err[-3000:]))

    def test_library_speaks_dde_and_starts_the_designer(self):
        self.run_cases('CaptureDde.*:DesignerStart.*:CaptureDiagnostics.*')

    def test_real_designer(self):
        r = run_cases('CaptureToDesigner.*', designer_folder(), 280)
        print(r.out)
        self.assertEqual(0, r.rc, 'cases failed:\n%s' % r.err[-3000:])

    def test_real_designer_prints(self):
        """A tray click with automatic printing on prints the copied text
        through the real designer and print manager to a simulated printer
        behind COM9 (the rig's own prefix: no other test meets the port)."""
        from printersim import PrinterSim
        folder = designer_folder()
        for name in PRINT_MODULES:
            shutil.copy2(orvrig.exe(name), folder)
        work = tempfile.mkdtemp(prefix='orvcap-print-', dir=os.path.dirname(orvrig.PREFIX))
        printed = os.path.join(work, 'printed.flag')
        with PrinterSim(PRINTER_MODEL, com=9, prefix=orvrig.PREFIX, out_dir=os.path.join(work, 'labels'),
                        log_path=os.path.join(work, 'printer.log')) as sim:
            r = orvrig.run('designer_setup_testtool.exe', '0x%X' % PRINTER_MODEL, 'COM9', folder=folder)
            self.assertEqual(0, r.rc, r)
            env = dict(os.environ, ORV_CAP_PRINTED=orvrig.win(printed))
            # The case writes to a file: Wine programs it leaves behind on a
            # time-out would hold a pipe open.
            case_log = os.path.join(work, 'case.log')
            with open(case_log, 'wb') as log:
                case = subprocess.Popen([orvrig.WINE, orvrig.exe('orvcap_rig_test.exe', folder),
                                         '--gtest_filter=CaptureToDesigner.TrayClickWithAutomaticPrinting*'],
                                        cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)
            try:
                sim.wait_labels(1, timeout=50)
                open(printed, 'w').close()
                case.wait(timeout=60)
            except subprocess.TimeoutExpired:
                pass
            finally:
                if case.poll() is None:
                    case.kill()
                    case.wait()
            out = open(case_log, 'rb').read().decode('utf-8', 'replace')
            print(out)
            time.sleep(2)
            labels = list(sim.labels)
            print('%d labels at the printer' % len(labels))
            self.assertEqual(0, case.returncode, 'case failed')
        # One label: the designer's new label with the copied text.
        self.assertEqual(1, len(labels), 'labels at the printer')
        self.assertEqual([], new_label_faults(labels[0], SELECTED))

    def neighbours(self, pattern):
        """The real designer, print manager, printer selection and capture
        programs in one folder, a simulated printer behind COM9 whose labels
        the cases count in the folder ORV_CAP_LABELS names (the rig's own
        prefix: no other test meets the port)."""
        from printersim import PrinterSim
        folder = designer_folder()
        for name in PRINT_MODULES + ['ORVSELECT.EXE', 'orvwin_object_tool.exe', 'RUNONPRINT_PROBE.EXE']:
            shutil.copy2(orvrig.exe(name), folder)
        work = tempfile.mkdtemp(prefix='orvcap-neighbours-', dir=os.path.dirname(orvrig.PREFIX))
        labels = os.path.join(work, 'labels')
        os.makedirs(labels)
        with PrinterSim(PRINTER_MODEL, com=9, prefix=orvrig.PREFIX, out_dir=labels,
                        log_path=os.path.join(work, 'printer.log')):
            r = orvrig.run('designer_setup_testtool.exe', '0x%X' % PRINTER_MODEL, 'COM9', folder=folder)
            self.assertEqual(0, r.rc, r)
            os.environ['ORV_CAP_LABELS'] = orvrig.win(labels)
            try:
                r = run_cases(pattern, folder, 560)
            finally:
                del os.environ['ORV_CAP_LABELS']
        print(r.out)
        self.assertEqual(0, r.rc, 'cases failed:\n%s' % r.err[-3000:])

    # The table of every client action in every state of the designer, in
    # five rigs side by side, so that each stays well within a minute on a
    # busy machine: the states of the first four, and every other state;
    # then the faults its cells rest on.
    NEIGHBOURS = 'States/DesignerNeighbours.EveryClientAction/'
    NEIGHBOUR_STATES = (('thenotice',), ('idle', 'thecredits'), ('amenu', 'adrag', 'asheet', 'abox'),
                        ('aclientsownprint', 'arunonprintprogramwaits'))

    def neighbour_states(self, states):
        self.neighbours(':'.join(self.NEIGHBOURS + s for s in states))

    def test_neighbours_table_a(self):
        self.neighbour_states(self.NEIGHBOUR_STATES[0])

    def test_neighbours_table_b(self):
        self.neighbour_states(self.NEIGHBOUR_STATES[1])

    def test_neighbours_table_c(self):
        self.neighbour_states(self.NEIGHBOUR_STATES[2])

    def test_neighbours_table_d(self):
        self.neighbour_states(self.NEIGHBOUR_STATES[3])

    def test_neighbours_table_e(self):
        self.neighbours(self.NEIGHBOURS + '*-' + ':'.join(self.NEIGHBOURS + s for states in self.NEIGHBOUR_STATES
                                                        for s in states))

    # The table of what the user was doing by what happened meanwhile, half
    # a row in a rig of its own (each cell ends with the label saved and
    # read back).
    def test_keys_typing_clients_1(self):
        self.neighbours('Rows/KeysTable.*/typingattheendofatextthenaclientstextcommand1')

    def test_keys_typing_clients_2(self):
        self.neighbours('Rows/KeysTable.*/typingattheendofatextthenaclientstextcommand2')

    def test_keys_typing_clients_other_1(self):
        self.neighbours('Rows/KeysTable.*/typingattheendofatextthenaclientsothercommand1')

    def test_keys_typing_clients_other_2(self):
        self.neighbours('Rows/KeysTable.*/typingattheendofatextthenaclientsothercommand2')

    def test_keys_typing_user_1(self):
        self.neighbours('Rows/KeysTable.*/typingattheendofatextthentheusersown1')

    def test_keys_typing_user_2(self):
        self.neighbours('Rows/KeysTable.*/typingattheendofatextthentheusersown2')

    def test_keys_selection_clients_1(self):
        self.neighbours('Rows/KeysTable.*/aselectionthenaclientscommand1')

    def test_keys_selection_clients_2(self):
        self.neighbours('Rows/KeysTable.*/aselectionthenaclientscommand2')

    def test_keys_selection_user_1(self):
        self.neighbours('Rows/KeysTable.*/aselectionthentheusersown1')

    def test_keys_selection_user_2(self):
        self.neighbours('Rows/KeysTable.*/aselectionthentheusersown2')

    def test_keys_box(self):
        self.neighbours('Rows/HeldKeysTable.*/aboxopen')

    def test_keys_print(self):
        self.neighbours('Rows/HeldKeysTable.*/aprintwaiting')

    def test_keys_runonprint(self):
        self.neighbours('Rows/HeldKeysTable.*/aprintwaitingforitsrunonprintprogram')

    def test_keys_told_a(self):
        self.neighbours('Told.TheFoldOverNoticeWaitsForAPauseInTheTyping:'
                        'Told.ACaptureWhileAnotherProgramUsesTheDesignerSaysToTryAgain')

    def test_keys_told_b(self):
        self.neighbours('Told.AfterTheCaptureProgramsBoxTheKeysLandInTheLabel')

    # The faults in three rigs side by side: the captures and texts a client
    # sends, the notice and the grid, and the rest (the user told, the
    # user's print).
    FAULTS_A = ('DesignerClients.ALongCaptureThenItsPrintPrintsOneLabel:'
                'DesignerClients.TwentySetTextLinesOnOneConversationAreEachTaken:'
                'DesignerClients.ALongCaptureLeavesTheProgramInFrontInFront:'
                'DesignerClients.NoNoticeForATextNoLongerShrunk')
    FAULTS_B = 'DesignerClients.TheNoticeWaitsForAnOpenMenu:DesignerClients.TheGridAClientOpenedGivesTheKeysBack'

    def test_neighbours_faults_a(self):
        self.neighbours(self.FAULTS_A)

    def test_neighbours_faults_b(self):
        self.neighbours(self.FAULTS_B)

    def test_neighbours_faults_c(self):
        self.neighbours('DesignerClients.*:ClientPrint.*-' + self.FAULTS_A + ':' + self.FAULTS_B)

    # The tray cases in three rigs side by side, so that each stays well
    # within a minute on a busy machine: the clicks, the windows in front, and
    # the menu's commands.
    MENU_CASES = ('CaptureTray.DoubleClick*:CaptureTray.CaptureModule*:CaptureTray.OneProgram*:'
                  'CaptureTray.MenusCopyItem*')
    WINDOW_CASES = ('CaptureTray.WithTheTaskBarInFront*:CaptureTray.TheDesktopInFront*:CaptureTray.AWindowThatCopiesNothing*:'
                    'CaptureTray.AWindowComingForwardLate*:CaptureTray.TheWindowHoldingTheIcon*')

    def test_tray_clicks(self):
        self.run_cases('CaptureTray.*-' + self.MENU_CASES + ':' + self.WINDOW_CASES)

    def test_tray_windows(self):
        self.run_cases(self.WINDOW_CASES)

    def test_tray_menu(self):
        self.run_cases(self.MENU_CASES)

    def test_settings(self):
        # The rig's prefix is a copy taken while other programs write their own
        # settings; this check reads only what the capture side stores.
        stale = config_file()
        while stale:
            os.remove(stale)
            stale = config_file()
        self.run_cases('CaptureSettings.*')
        path = config_file()
        self.assertIsNotNone(path, 'no configuration file')
        root = orvrig.config_tree(open(path, 'rb').read())
        values = {}
        for element in root.iter('OrvCap'):
            values[tuple(element.attrib.items())] = {v.tag: v.text for v in element}
        # The section "AddIn" TAB "Word" is the OrvCap element whose attribute
        # AddIn is Word; the plain values sit in the OrvCap element without one.
        self.assertEqual('120', values[(('AddIn', 'Word'),)]['Top'])
        self.assertEqual('-40', values[(('AddIn', 'Excel'),)]['Top'])
        self.assertEqual('in a section', values[(('AddIn', 'Word'),)]['CurLinkName'])
        plain = values[()]
        self.assertEqual('5', plain['Top'])
        self.assertEqual('Label "7" & <x>', plain['CurLinkName'])
        self.assertEqual('0', plain['CountryMask'])


if __name__ == '__main__':
    orvrig.own_rig()
    orvrig.main()
