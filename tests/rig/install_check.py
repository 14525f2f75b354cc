"""The installing step of the rig (rig_install in tests/rig/rig.sh), which the
README's designer command runs: the program folder it fills holds the
programs and libraries a user gets, every one of them, and nothing the build
made for its tests and benchmarks; what an earlier install left there that
is not the user's goes away.

A module a user gets is known by its version resource: its file description
names the product ("Orvane Printer ..."). Tools and tests carry none, or
their own.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

import orvrig


def description(path):
    """The FileDescription of a module's version resource, or None."""
    data = open(path, 'rb').read()
    key = 'FileDescription'.encode('utf-16-le')
    at = data.find(key)
    if at < 0:
        return None
    at += len(key)
    while data[at:at + 2] == b'\0\0':
        at += 2
    end = at
    while end + 1 < len(data) and data[end:end + 2] != b'\0\0':
        end += 2
    return data[at:end].decode('utf-16-le', 'replace')


def modules(folder):
    return {name for name in os.listdir(folder)
            if os.path.isfile(os.path.join(folder, name)) and name.lower().endswith(('.exe', '.dll'))}


class Install(unittest.TestCase):
    def test_the_program_folder_holds_what_a_user_gets(self):
        build = os.path.dirname(os.path.abspath(orvrig.BIN))
        products = {name for name in modules(orvrig.BIN)
                    if (description(os.path.join(orvrig.BIN, name)) or '').startswith('Orvane Printer')}
        self.assertIn('ORVWIN.EXE', products)
        tools = modules(orvrig.BIN) - products
        self.assertTrue(tools)

        prefix = tempfile.mkdtemp(prefix='orv-install-')
        self.addCleanup(shutil.rmtree, prefix, True)
        folder = os.path.join(prefix, 'drive_c', 'Program Files', 'Orvane Printer')
        os.makedirs(folder)
        # What an earlier install left: a test tool, and a user's own file.
        stale = sorted(tools)[0]
        shutil.copy(os.path.join(orvrig.BIN, stale), folder)
        with open(os.path.join(folder, 'Default Labels.OVL'), 'wb') as f:
            f.write(b'kept')

        rig = os.path.join(orvrig.SOURCE, 'tests', 'rig', 'rig.sh')
        r = subprocess.run(['bash', '-c', 'source "$1" && rig_install "$2"', 'install', rig, build],
                           env=dict(os.environ, WINEPREFIX=prefix), capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)

        installed = modules(folder)
        self.assertEqual(sorted(installed - products), [], 'not for the user')
        self.assertEqual(sorted(products - installed), [], 'missing')
        for name in installed:
            with open(os.path.join(folder, name), 'rb') as got, open(os.path.join(orvrig.BIN, name), 'rb') as built:
                self.assertTrue(got.read() == built.read(), name)
        self.assertTrue(os.path.exists(os.path.join(folder, 'Default Labels.OVL')))


if __name__ == '__main__':
    orvrig.main()
