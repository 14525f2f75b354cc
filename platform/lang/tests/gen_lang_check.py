"""The string-list generator refuses lists whose names would mislead code:
a translation line whose name is not the English list's name for that id
(a line moved or renumbered there carries the text of another id), a name
given twice and a name that is not one.

    /usr/bin/python3 platform/lang/tests/gen_lang_check.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'gen_lang.py')

ENGLISH = '100\tIDS_PRINT_FAILED\tThe label could not be printed.\n' \
          '6020\tID_FILE_NEW\t&New\n'


def run(english, german):
    with tempfile.TemporaryDirectory() as folder:
        src = os.path.join(folder, 'strings.tsv')
        deu = os.path.join(folder, 'strings-DEU.tsv')
        with open(src, 'w', encoding='utf-8') as f:
            f.write(english)
        with open(deu, 'w', encoding='utf-8') as f:
            f.write(german)
        header = os.path.join(folder, 'include', 'OrvStrings.h')
        p = subprocess.run([sys.executable, GEN, src, header, folder, 'DEU=' + deu],
                           capture_output=True, text=True)
        out = {}
        for name in ('include/OrvStrings.h', 'strings_DEU.rc'):
            path = os.path.join(folder, name)
            out[name] = ''
            if os.path.exists(path):
                with open(path, encoding='utf-8') as f:
                    out[name] = f.read()
        return p.returncode, p.stderr, out


class GenLang(unittest.TestCase):
    def test_refused_lists(self):
        cases = [
            ('translation names another id', ENGLISH,
             '100\tID_FILE_NEW\tDas Etikett konnte nicht gedruckt werden.\n', '100'),
            ('name twice', ENGLISH + '101\tID_FILE_NEW\tText\n', '', 'twice'),
            ('not a name', '100\tprint failed\tThe label could not be printed.\n', '', 'bad name'),
        ]
        for what, english, german, said in cases:
            with self.subTest(what):
                code, err, out = run(english, german)
                self.assertNotEqual(code, 0)
                self.assertIn(said, err)
                self.assertEqual(out['include/OrvStrings.h'], '')

    def test_names_and_translations(self):
        code, err, out = run(ENGLISH, '100\tIDS_PRINT_FAILED\tDas Etikett konnte nicht gedruckt werden.\n')
        self.assertEqual(code, 0, err)
        self.assertIn('#define IDS_PRINT_FAILED 100\n', out['include/OrvStrings.h'])
        self.assertIn('#define ID_FILE_NEW 6020\n', out['include/OrvStrings.h'])
        self.assertIn('100 "Das Etikett konnte nicht gedruckt werden."', out['strings_DEU.rc'])


if __name__ == '__main__':
    unittest.main()
