#!/usr/bin/python3
"""Every text of every dialog template of the designer fits its control in
English and in German, also in the dialogs a user reaches only from another
dialog (Advanced, Serialization, Font, ...).

Which text a control gets comes from the dialog text tables of the sources
(a table of control and string ids, set when the dialog starts): a table
belongs to the template that holds every control it names; where several
do, to those it covers best. dialog_text_tool.exe then makes each template
into a dialog in its own font, gives each control its English and its
German text from the language modules and measures it."""
import glob
import os
import re
import tempfile
import unittest

import orvrig

DESIGNER = os.path.join(orvrig.SOURCE, 'Application', 'orvwin')
# Buttons that every dialog has: they tell no table's template.
COMMON = {'IDC_OK_BUTTON', 'IDC_CANCEL_BUTTON', 'IDOK', 'IDCANCEL', 'DT_CAPTION'}
# Controls that show a text of their own kind (buttons, boxes, groups,
# labels); the rest show data.
TEXT_CONTROLS = {'LTEXT', 'RTEXT', 'CTEXT', 'PUSHBUTTON', 'DEFPUSHBUTTON', 'CHECKBOX', 'AUTOCHECKBOX',
                 'RADIOBUTTON', 'AUTORADIOBUTTON', 'GROUPBOX', 'STATE3', 'AUTO3STATE'}


def sources(pattern):
    return [p for p in glob.glob(os.path.join(DESIGNER, '**', pattern), recursive=True)
            if os.sep + 'tests' + os.sep not in p]


def id_values():
    """Every id name the designer's headers and the string list define."""
    values = {'IDOK': 1, 'IDCANCEL': 2}
    for header in sources('*.h'):
        text = open(header, encoding='utf-8', errors='replace').read()
        for name, value in re.findall(r'#define\s+(ID\w+)\s+(\d+)\b', text):
            values[name] = int(value)
        for name, value in re.findall(r'\b(ID\w+)\s*=\s*(\d+)\b', text):
            values.setdefault(name, int(value))
    with open(os.path.join(orvrig.SOURCE, 'platform', 'lang', 'strings.tsv'), encoding='utf-8') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if not line.startswith('#') and len(parts) >= 2:
                values[parts[1]] = int(parts[0])
    return values


def templates(values):
    """{template id: [(keyword, text, control id, control as written)]} of
    the designer's .rc files."""
    found = {}
    for rc in sources('*.rc'):
        text = open(rc, encoding='utf-8', errors='replace').read()
        for m in re.finditer(r'^(\w+)\s+DIALOGEX?\b[^\n]*\n.*?^BEGIN\n(.*?)^END', text, re.M | re.S):
            name = m.group(1)
            number = int(name) if name.isdigit() else values.get(name)
            if number is None:
                continue
            controls = []
            for line in m.group(2).splitlines():
                c = re.match(r'\s*(\w+)\s+(?:"((?:[^"]|"")*)"\s*,\s*)?(\w+)\s*,', line)
                if c:
                    ident = c.group(3)
                    control = int(ident) if ident.isdigit() else values.get(ident)
                    controls.append((c.group(1), c.group(2), control, ident))
            found[number] = controls
    return found


def tables(values):
    """The dialog text tables: [[(control name, control id, string id)]],
    DT_CAPTION as 0 and entries that keep or hide a control left out."""
    found = []
    for cpp in sources('*.cpp'):
        text = open(cpp, encoding='utf-8', errors='replace').read()
        for m in re.finditer(r'DIALOG_TEXT\s+\w+\[\]\s*=\s*\{(.*?)\};', text, re.S):
            rows = []
            for control, string in re.findall(r'\{\s*(\w+)\s*,\s*(\w+)\s*\}', m.group(1)):
                if control != '0' and string in values:
                    rows.append((control, values.get(control, 0), values[string]))
            found.append(rows)
    return found


def rows():
    """(template, control, string) of every text a dialog shows: string 0 for
    a template's own text (one without a placeholder)."""
    values = id_values()
    dialogs = templates(values)
    texts = {}
    for table in tables(values):
        named = {name for name, _, _ in table if name not in COMMON}
        if not named:
            continue

        def holds(controls):
            # A template names its controls (or numbers them, as a few do).
            written = {w for _, _, _, w in controls}
            return all(n in written or str(values.get(n)) in written for n in named)

        holders = [d for d, controls in dialogs.items() if holds(controls)]
        if not holders:
            continue
        share = {d: len(named) / (sum(1 for _, t, _, _ in dialogs[d] if t and '~' in t) or 1) for d in holders}
        best = max(share.values())
        for d in holders:
            if share[d] == best:
                for _, control, string in table:
                    if control:
                        texts.setdefault((d, control), set()).add(string)
    out = []
    for d, controls in dialogs.items():
        for keyword, text, control, _ in controls:
            if keyword not in TEXT_CONTROLS or control is None or not text:
                continue
            if '~' not in text:
                out.append((d, control, 0))
            for string in sorted(texts.get((d, control), ())):
                out.append((d, control, string))
    return out


class DialogTemplates(unittest.TestCase):
    def test_every_text_fits_its_control_in_english_and_german(self):
        listed = rows()
        self.assertGreater(len({d for d, _, _ in listed}), 40, 'the templates were not found')
        path = os.path.join(tempfile.mkdtemp(prefix='dialog_texts_', dir=os.path.join(orvrig.BIN, '..')), 'rows.txt')
        with open(path, 'w') as f:
            for row in listed:
                f.write('%d %d %d\n' % row)
        self.maxDiff = None
        said = orvrig.tool('dialog_text_tool.exe', os.path.join(orvrig.BIN, 'ORVWIN.EXE'), path)
        self.assertIn('checked %d' % (2 * len(listed)), said)
        self.assertEqual([], [line for line in said.splitlines() if line.startswith(('misfit', 'missing'))])


if __name__ == '__main__':
    orvrig.main()
