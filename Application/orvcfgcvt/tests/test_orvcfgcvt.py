#!/usr/bin/python3
"""The configuration converter end to end: legacy keys set by a .reg
import, ORVCFGCVT.EXE run as an installer runs it, and the configuration it writes compared with a
golden file; the debug log read for what it reports.

Runs in a rig of its own: the legacy keys and the configuration files never
reach the run's prefix. ctest runs the cases in three tests (CMakeLists.txt
names each case in one of them)."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import orvrig

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, 'golden', 'OrvConfig.xml')
WORK = tempfile.mkdtemp(prefix='orvcfgcvt_')
KALTRIX = r'HKLM\Software\Kaltrix'
PRINTERS = KALTRIX + r'\Orvane Printer\Installed Printers'
ORV32 = KALTRIX + r'\Orvane Printer\ORV32'
ORVCAP = KALTRIX + r'\Shared\OrvCap'

# The legacy settings of the golden file: (key, value name or None for the
# unnamed value, registry type, data).
LEGACY = [
    (PRINTERS + r'\Default', None, 'REG_SZ', 'Orvane Printer C5, COM1'),
    (PRINTERS + r'\Default', 'PrinterType', 'REG_DWORD', '16'),  # the Default key is no printer
    (PRINTERS + r'\Orvane Printer C5, COM1', 'PrinterType', 'REG_DWORD', '32768'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Speed', 'REG_DWORD', '2'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Darkness', 'REG_DWORD', '0xfffffffd'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Margin', 'REG_DWORD', '12'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'LeadMargin', 'REG_DWORD', '4'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Handshake', 'REG_DWORD', '1'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Gamma', 'REG_DWORD', '150'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Port', 'REG_SZ', 'COM1'),
    (PRINTERS + r'\Orvane Printer C5, COM1', 'Label Type', 'REG_SZ', 'B102;0;Address 89 x 28 mm'),
    (PRINTERS + r'\Orvane Printer A2, LPT1', 'PrinterType', 'REG_DWORD', '16'),
    (PRINTERS + r'\Orvane Printer A2, LPT1', 'Port', 'REG_SZ', 'LPT1'),
    (ORVCAP, 'AddressCount', 'REG_DWORD', '2'),
    (ORVCAP, 'CountryMask', 'REG_DWORD', '9'),
    (ORVCAP, 'BriskCapture', 'REG_DWORD', '1'),
    (ORVCAP, 'BriskCopy', 'REG_DWORD', '0'),
    (ORVCAP, 'AutoPrint', 'REG_DWORD', '1'),
    (ORVCAP, 'AutoCapture', 'REG_DWORD', '1'),
    (ORVCAP, 'ConfirmCapture', 'REG_DWORD', '0'),
    (ORVCAP, 'CurLinkName', 'REG_SZ', 'Word'),
    (ORVCAP, 'CurLinkDesc', 'REG_SZ', 'Word & Excel <link>'),
    (ORV32, 'Diagnostic', 'REG_DWORD', '0x1000'),  # also turns the debug log on
    (ORV32, 'DiagnosticApps', 'REG_DWORD', '3'),
    (ORV32, 'LibraryPath', 'REG_SZ', r'C:\Labels'),  # not one of the converted values
]


def wine(*args):
    return subprocess.run([orvrig.WINE] + list(args), cwd=orvrig.BIN, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def reg_add(entries, view=64):
    """Sets the values in one .reg import into a registry view (64 or 32):
    one program start, where `reg add` took one per value."""
    def quoted(text):
        return '"%s"' % text.replace('\\', '\\\\').replace('"', '\\"')

    def number(data):
        return int(data, 16) if data.lower().startswith('0x') else int(data)

    def hexes(data):
        return ','.join('%02x' % b for b in data)

    keys = {}
    for key, name, kind, data in entries:
        value = {'REG_SZ': lambda: quoted(data),
                 'REG_DWORD': lambda: 'dword:%08x' % number(data),
                 'REG_QWORD': lambda: 'hex(b):' + hexes(number(data).to_bytes(8, 'little')),
                 'REG_BINARY': lambda: 'hex:' + hexes(bytes.fromhex(data))}[kind]()
        keys.setdefault(key.replace('HKLM', 'HKEY_LOCAL_MACHINE', 1), []).append(
            '%s=%s' % ('@' if name is None else quoted(name), value))
    reg_import(''.join('[%s]\n%s\n\n' % (key, '\n'.join(values)) for key, values in keys.items()), view)


def reg_import(text, view=64):
    path = os.path.join(WORK, 'legacy.reg')
    with open(path, 'w', newline='\r\n') as f:
        f.write('REGEDIT4\n\n' + text)
    r = wine('reg', 'import', orvrig.win(path), '/reg:%d' % view)
    assert r.returncode == 0, r


def key_there(key):
    return wine('reg', 'query', key).returncode == 0


def public_folder():
    return os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer')


def private_folder():
    found = glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'AppData', 'Roaming', 'Orvane Printer'))
    return found[0] if found else os.path.join(orvrig.PREFIX, 'drive_c', 'users', os.environ.get('USER', 'root'),
                                               'AppData', 'Roaming', 'Orvane Printer')


def public_config():
    return os.path.join(public_folder(), 'OrvConfig.xml')


def private_config():
    return os.path.join(private_folder(), 'OrvConfig.xml')


def debug_log():
    try:
        return open(os.path.join(public_folder(), 'OrvDebug.log'), 'rb').read().decode('latin-1')
    except FileNotFoundError:
        return ''


def error_log():
    try:
        return open(os.path.join(public_folder(), 'OrvError.log'), 'rb').read().decode('latin-1')
    except FileNotFoundError:
        return ''


def convert():
    # A box would wait for a click: the time-out ends such a run.
    return orvrig.run('ORVCFGCVT.EXE', timeout=90)


def immutable(folder, on):
    """chattr +i (or -i) on a folder: no entry can be made in it, even by
    root. False where the file system does not have it."""
    return subprocess.run(['chattr', '+i' if on else '-i', folder], stderr=subprocess.DEVNULL).returncode == 0


def config_text(path):
    """The configuration as text, after checking its shape: UTF-16 with a
    byte-order mark and CR LF line ends."""
    raw = open(path, 'rb').read()
    assert raw[:2] == b'\xff\xfe', 'no byte-order mark'
    text = raw[2:].decode('utf-16-le')
    assert '\n' not in text.replace('\r\n', ''), 'a line without CR LF'
    return text.replace('\r\n', '\n')


class Converter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        orvrig.own_rig()

    def setUp(self):
        for view in ('/reg:64', '/reg:32'):
            wine('reg', 'delete', KALTRIX, '/f', view)
        self.remove_files()

    def remove_files(self):
        for folder in (public_folder(), private_folder()):
            for name in ('OrvConfig.xml', 'OrvDebug.log'):
                if os.path.exists(os.path.join(folder, name)):
                    os.unlink(os.path.join(folder, name))

    def assertLogged(self, lines, log):
        for line in lines:
            self.assertIn(line + '\r\n', log)

    def test_legacy_keys_become_the_golden_configuration_once(self):
        reg_add(LEGACY)
        r = convert()
        self.assertEqual(0, r.rc, r)
        want = open(GOLDEN, encoding='utf-8').read()
        self.assertEqual(want, config_text(public_config()))
        self.assertFalse(os.path.exists(private_config()), 'written to the public data folder only')
        self.assertLogged(['Starting OrvCfgCvt.exe...', 'Converting printers...',
                           'Converting BriskCapture settings...', 'Converting Other settings...',
                           'Exiting OrvCfgCvt.exe...'], debug_log())

        # A second run changes nothing, even with the legacy keys changed.
        before = open(public_config(), 'rb').read(), os.stat(public_config()).st_mtime_ns
        reg_add([(ORVCAP, 'AutoPrint', 'REG_DWORD', '0')])
        r = convert()
        self.assertEqual(0, r.rc, r)
        self.assertEqual(before, (open(public_config(), 'rb').read(), os.stat(public_config()).st_mtime_ns))
        self.assertLogged(['OrvCfgCvt has already been run.'], debug_log())

    def test_legacy_keys_in_both_registry_views_are_read_the_32_bit_view_first(self):
        """The earlier releases were 32-bit programs: on 64-bit Windows their
        settings lie in the 32-bit registry view. A value there wins over the
        same value in the 64-bit view; what only the 64-bit view holds is
        taken too."""
        reg_add(LEGACY, view=32)
        self.assertFalse(key_there(KALTRIX), 'the 64-bit view has the keys too')
        r = convert()
        self.assertEqual(0, r.rc, r)
        self.assertEqual(open(GOLDEN, encoding='utf-8').read(), config_text(public_config()))

        self.remove_files()
        wine('reg', 'delete', KALTRIX, '/f', '/reg:32')
        both = PRINTERS + r'\Both'
        reg_add([(PRINTERS + r'\Default', None, 'REG_SZ', 'Both'),
                 (both, 'PrinterType', 'REG_DWORD', '64'),
                 (both, 'Port', 'REG_SZ', 'COM1'),
                 (ORVCAP, 'AutoPrint', 'REG_DWORD', '0')], view=32)
        reg_add([(PRINTERS + r'\Default', None, 'REG_SZ', 'Only64'),
                 (both, 'PrinterType', 'REG_DWORD', '16'),
                 (both, 'Port', 'REG_SZ', 'COM2'),
                 (both, 'Speed', 'REG_DWORD', '3'),
                 (PRINTERS + r'\Only64', 'PrinterType', 'REG_DWORD', '128'),
                 (ORVCAP, 'AutoPrint', 'REG_DWORD', '1'),
                 (ORVCAP, 'AutoCapture', 'REG_DWORD', '1')], view=64)
        r = convert()
        self.assertEqual(0, r.rc, r)
        text = config_text(public_config())
        self.assertIn('   <InstalledPrinter name="Default">\n      <PrinterName>Both</PrinterName>\n', text)
        self.assertIn('   <InstalledPrinter name="Both">\n      <PrinterName>Both</PrinterName>\n'
                      '      <Port>COM1</Port>\n', text)
        self.assertIn('      <PrinterType>64</PrinterType>\n      <Speed>3</Speed>\n   </InstalledPrinter>\n'
                      '   <InstalledPrinter name="Only64">\n', text)
        self.assertIn('   <OrvCap>\n      <AutoPrint>0</AutoPrint>\n      <AutoCapture>1</AutoCapture>\n', text)

    def test_without_legacy_keys_only_the_empty_default_printer_and_no_key_is_made(self):
        r = convert()
        self.assertEqual(0, r.rc, r)
        self.assertEqual('<?xml version="1.0"?>\n<ORV_Config version="1.0">\n'
                         '   <InstalledPrinter name="Default">\n      <PrinterName></PrinterName>\n'
                         '   </InstalledPrinter>\n</ORV_Config>\n', config_text(public_config()))
        self.assertFalse(key_there(KALTRIX), 'reading made a legacy key')

    def test_values_of_the_wrong_type_or_size_are_reported_and_skipped(self):
        """What cannot be converted is skipped: the rest is converted, each
        skip is an error-log line and the run ends with exit code 2."""
        p1 = PRINTERS + r'\P1'
        long_name = 'L' * 124
        if os.path.exists(os.path.join(public_folder(), 'OrvError.log')):
            os.unlink(os.path.join(public_folder(), 'OrvError.log'))
        reg_add([
            (PRINTERS + '\\' + long_name, 'PrinterType', 'REG_DWORD', '64'),
            (ORV32, 'Diagnostic', 'REG_DWORD', '0x1000'),
            (p1, 'PrinterType', 'REG_DWORD', '64'),
            (p1, 'Speed', 'REG_SZ', '3'),
            (p1, 'Darkness', 'REG_BINARY', '01000000'),
            (p1, 'Port', 'REG_SZ', 'COM' + '1' * 200),
            (p1, 'Label Type', 'REG_SZ', 'B102'),
            (ORVCAP, 'AutoPrint', 'REG_QWORD', '1'),
            (ORVCAP, 'CurLinkName', 'REG_DWORD', '7'),
            (ORVCAP, 'CurLinkDesc', 'REG_SZ', 'kept'),
        ])
        # A number of two bytes: only an import writes one.
        reg_import('[%s]\n"DiagnosticApps"=hex(4):01,02\n"OrvApiDebug"=dword:00000005\n'
                   % ORV32.replace('HKLM', 'HKEY_LOCAL_MACHINE'))
        r = convert()
        self.assertEqual(2, r.rc, r)
        self.assertIn('   <InstalledPrinter name="P1">\n      <PrinterName>P1</PrinterName>\n'
                      '      <Port></Port>\n      <Label Type>B102</Label Type>\n      <Darkness>0</Darkness>\n'
                      '      <Gamma>0</Gamma>\n      <Handshake>0</Handshake>\n      <LeadMargin>0</LeadMargin>\n'
                      '      <Margin>0</Margin>\n      <PrinterType>64</PrinterType>\n      <Speed>0</Speed>\n'
                      '   </InstalledPrinter>\n'
                      '   <OrvCap>\n      <CurLinkDesc>kept</CurLinkDesc>\n   </OrvCap>\n'
                      '   <Orv32>\n      <Diagnostic>4096</Diagnostic>\n      <OrvApiDebug>5</OrvApiDebug>\n'
                      '   </Orv32>\n', config_text(public_config()))
        printer = r'Orvane Printer\Installed Printers\P1'
        self.assertLogged([
            r"Legacy value '%s\Speed' skipped: not a number (type 1, 4 bytes)." % printer,
            r"Legacy value '%s\Darkness' skipped: not a number (type 3, 4 bytes)." % printer,
            r"Legacy value '%s\Port' skipped: longer than 127 characters." % printer,
            r"Legacy value 'Shared\OrvCap\AutoPrint' skipped: not a number (type 11, 8 bytes).",
            r"Legacy value 'Shared\OrvCap\CurLinkName' skipped: not a text (type 4).",
            r"Legacy value 'Orvane Printer\ORV32\DiagnosticApps' skipped: not a number (type 4, 2 bytes).",
            "Legacy printer '%s' skipped: its name is longer than 123 characters." % long_name,
        ], debug_log())
        errors = error_log()
        self.assertEqual(7, errors.count(' skipped: '), errors)
        self.assertIn('OrvCfgCvt: 7 legacy settings were skipped or could not be stored', errors)
        self.assertNotIn(long_name, config_text(public_config()))

    def test_a_live_configuration_is_never_overwritten(self):
        live = '\ufeff<?xml version="1.0"?>\r\n<ORV_Config version="1.0">\r\n   <Orv32>\r\n' \
               '      <Live>1</Live>\r\n   </Orv32>\r\n</ORV_Config>\r\n'
        golden = open(GOLDEN, encoding='utf-8').read()
        reg_add(LEGACY)
        # where the live file lies, whether another program holds it open,
        # and what the public file must hold afterwards (None: the live file)
        cases = [
            ('public', False, None),
            ('public', True, None),
            ('private', False, golden),
        ]
        for where, held, public_after in cases:
            with self.subTest(where=where, held=held):
                self.remove_files()
                path = public_config() if where == 'public' else private_config()
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'wb') as f:
                    f.write(live.encode('utf-16-le'))
                holder = None
                if held:
                    holder = orvrig.start('orvcfgcvt_hold.exe', orvrig.win(path), stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE)
                    self.assertEqual(b'held\n', holder.stdout.readline().replace(b'\r', b''))
                try:
                    r = convert()
                finally:
                    if holder:
                        holder.stdin.close()
                        holder.wait(30)
                self.assertEqual(0, r.rc, r)
                self.assertEqual(live.replace('\r\n', '\n')[1:], config_text(path), 'the live file changed')
                if public_after is not None:
                    self.assertEqual(public_after, config_text(public_config()))

    def test_a_configuration_that_cannot_be_written_fails_the_run(self):
        folder = public_folder()
        os.makedirs(folder, exist_ok=True)
        if not immutable(folder, True):
            self.skipTest('no immutable folders here (chattr)')
        try:
            r = convert()
        finally:
            immutable(folder, False)
        self.assertEqual(1, r.rc, r)
        self.assertFalse(os.path.exists(public_config()))

    def test_a_folder_that_cannot_be_made_ends_the_run_without_a_window(self):
        """A standard folder whose parent takes no new folder: the run shows no
        box (an unattended install would wait for a click), logs the folder and
        ends with exit code 3, the conversion done. Without the public data
        folder the configuration cannot be written: exit code 1."""
        reg_add(LEGACY)
        documents = os.path.join(orvrig.PREFIX, 'drive_c', 'users', 'Public', 'Documents')
        program_data = os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData')
        for parent, code in ((documents, 3), (program_data, 1)):
            with self.subTest(parent=os.path.basename(parent)):
                self.remove_files()
                shutil.rmtree(os.path.join(parent, 'Orvane Printer'), ignore_errors=True)
                if os.path.exists(os.path.join(public_folder(), 'OrvError.log')):
                    os.unlink(os.path.join(public_folder(), 'OrvError.log'))
                if not immutable(parent, True):
                    self.skipTest('no immutable folders here (chattr)')
                try:
                    r = convert()
                finally:
                    immutable(parent, False)
                self.assertEqual(code, r.rc, r)
                self.assertFalse(os.path.exists(os.path.join(parent, 'Orvane Printer')))
                if code == 3:
                    self.assertEqual(open(GOLDEN, encoding='utf-8').read(), config_text(public_config()))
                    self.assertIn(r'the folder C:\users\Public\Documents\Orvane Printer', error_log())
                else:
                    self.assertFalse(os.path.exists(public_config()))

    def test_settings_the_configuration_cannot_hold_fail_the_run(self):
        """The store holds 100 keys: legacy printers beyond them, and the
        settings after them, are logged as not stored and the run ends with
        exit code 2; what fits is converted."""
        printers = ['P%03d' % i for i in range(120)]
        reg_add([(PRINTERS + '\\' + p, 'PrinterType', 'REG_DWORD', '64') for p in printers] +
                [(ORVCAP, 'AutoPrint', 'REG_DWORD', '1')])
        r = convert()
        self.assertEqual(2, r.rc, r)
        text = config_text(public_config())
        stored = re.findall(r'<InstalledPrinter name="(P\d+)">', text)
        self.assertEqual(99, len(stored))  # and the default printer's key
        log = error_log()
        missing = [p for p in printers if p not in stored]
        for p in missing:
            self.assertIn("Legacy printer '%s' could not be stored." % p, log)
        self.assertIn("'OrvCap' 'AutoPrint' could not be stored.", log)
        self.assertIn('OrvCfgCvt: %d legacy settings were skipped or could not be stored' % (len(missing) + 1), log)

    def test_the_legacy_reads_are_exported_by_name(self):
        out = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', orvrig.exe('ORVCFGCVT.EXE')],
                             stdout=subprocess.PIPE).stdout.decode()
        table = out.split('[Ordinal/Name Pointer] Table', 1)[-1].split('\n\n', 1)[0]
        self.assertEqual(['MakePrinterKey', '_GetKdiRegValue'], sorted(re.findall(r'\[\s*\d+\] (\S+)', table)))


if __name__ == '__main__':
    try:
        orvrig.main()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
