#!/usr/bin/python3
"""The designer's lower groups (bar codes, canvas, contact record, data
exchange, document, edit engine, imaging, library, objects, printing) reach
the shell only through ShellServices.h: no source of theirs includes another
header of the shell's folder, none of their libraries is built from a source
there, and none links a shell library, directly or through another library.
The library, data exchange and imaging show their message boxes through the
shell too, never through the support library's box functions.

    shell_seam_check.py <build>/seam/libraries.txt

The file lists the libraries of the designer's folders, one a line:
"name|group|links|sources" (lists separated by ';'), written by CMake when
the build is generated.
"""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.environ.get('ORV_SOURCE') or os.path.join(HERE, '..', '..', '..', '..'))
DESIGNER = os.path.join(SOURCE, 'Application', 'orvwin')
SHELL = os.path.join(DESIGNER, 'shell')
SEAM = 'ShellServices.h'
# The seam's own library: the shell folder's include path and nothing else.
SEAM_LIBRARY = 'orvwin_shell_services'
LOWER = ['barcode', 'canvas', 'contact', 'data', 'document', 'edit', 'imaging', 'library', 'objects', 'print']
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# The support library's message boxes, and the system's.
BOX_CALL = re.compile(r'\b(ErrorMessage|IOErrorMessage|Question|Exclamation|InfoMessage|SpoolerErrorMessage|'
                      r'DoMessageBox|MessageBox[AW]?)\s*\(')
BOXES_THROUGH_SHELL = ['data', 'imaging', 'library']
SOURCE_KINDS = ('.cpp', '.c', '.h', '.rc')
GRAPH = sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith('-') else None


def in_tests(path):
    return 'tests' in os.path.relpath(path, DESIGNER).split(os.sep)


def product_files(group):
    """The group's sources, its tests left out."""
    for folder, dirs, files in os.walk(os.path.join(DESIGNER, group)):
        dirs[:] = [d for d in dirs if d != 'tests']
        for name in sorted(files):
            if name.endswith(SOURCE_KINDS):
                yield os.path.join(folder, name)


def shell_only_headers():
    """Headers of the shell's folder whose names no other folder of the
    sources has (a name found elsewhere may be that one)."""
    shell = {n for n in os.listdir(SHELL) if n.endswith('.h')}
    elsewhere = set()
    for top in ('Application', 'platform', 'tests', 'driver', 'tools'):
        for folder, _, files in os.walk(os.path.join(SOURCE, top)):
            if os.path.abspath(folder) != SHELL:
                elsewhere.update(files)
    return shell - elsewhere - {SEAM}


def include_faults(files, shell_headers):
    """(file, included name) for every include of a shell header but the seam."""
    faults = []
    for path in files:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            if '/' in name:
                target = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if os.path.dirname(target) == SHELL and os.path.basename(target) != SEAM:
                    faults.append((path, name))
            elif not os.path.exists(os.path.join(os.path.dirname(path), name)) and name in shell_headers:
                faults.append((path, name))
    return faults


def read_graph(path):
    """{library: (group, [links], [sources])}."""
    graph = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, group, links, sources = line.split('|', 3)
            graph[name] = (group, [l for l in links.split(';') if l], [s for s in sources.split(';') if s])
    return graph


def absolute(group, source):
    return os.path.normpath(source if os.path.isabs(source) else os.path.join(DESIGNER, group, source))


def link_faults(graph):
    """(library, path to a shell library) for every lower-group library that
    reaches one; its tests' libraries left out."""
    shell = {n for n, (g, _, _) in graph.items() if g == 'shell' and n != SEAM_LIBRARY}
    faults = []
    for name, (group, _, sources) in sorted(graph.items()):
        if group == 'shell' or (sources and all(in_tests(absolute(group, s)) for s in sources)):
            continue
        seen, todo = {name: [name]}, [name]
        while todo:
            at = todo.pop()
            for link in graph.get(at, (None, [], []))[1]:
                if link in seen:
                    continue
                seen[link] = seen[at] + [link]
                if link in shell:
                    faults.append((name, ' -> '.join(seen[link])))
                else:
                    todo.append(link)
    return faults


def source_faults(graph):
    """(library, source) for every lower-group library built from a source
    in the shell's folder."""
    faults = []
    for name, (group, _, sources) in sorted(graph.items()):
        if group == 'shell':
            continue
        for s in sources:
            if os.path.dirname(absolute(group, s)) == SHELL:
                faults.append((name, s))
    return faults


class ShellSeam(unittest.TestCase):
    def test_lower_groups_include_no_shell_header_but_the_seam(self):
        headers = shell_only_headers()
        self.assertIn('Orvwin.h', headers)  # the check sees the shell's own headers
        files = [f for g in LOWER for f in product_files(g)]
        self.assertGreater(len(files), 100)
        faults = include_faults(files, headers)
        self.assertEqual([], ['%s: %s' % (os.path.relpath(f, SOURCE), n) for f, n in faults])

    def test_library_data_and_imaging_show_boxes_through_the_shell(self):
        faults = []
        for group in BOXES_THROUGH_SHELL:
            for path in product_files(group):
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        code = line.split('//')[0]
                        if BOX_CALL.search(code):
                            faults.append('%s:%d: %s' % (os.path.relpath(path, SOURCE), number, line.strip()))
        self.assertEqual([], faults)

    @unittest.skipUnless(GRAPH, 'no library list given')
    def test_lower_group_libraries_link_no_shell_library(self):
        graph = read_graph(GRAPH)
        self.assertIn('orvwin_canvas', graph)
        self.assertIn('orvwin_shell_dialogs', graph)
        self.assertEqual([], ['%s: %s' % f for f in link_faults(graph)])
        self.assertEqual([], ['%s: %s' % f for f in source_faults(graph)])


if __name__ == '__main__':
    unittest.main()
