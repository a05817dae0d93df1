#!/usr/bin/env python3
"""Builds the dancer and writes assets/mesh/: character_1.obj (body, hands,
legs, blouse, shoes, skirt), character_2.obj (head, face, eyes), morphs.txt
and ribbons.obj; then checks everything the runtime relies on and fails on
any problem. Deterministic: the same sources come out on every run."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from meshkit import Mesh, write_obj, triangles  # noqa: E402
import body  # noqa: E402
import head  # noqa: E402
import morphs  # noqa: E402
import ribbons  # noqa: E402
import checks  # noqa: E402

OUT = os.path.normpath(os.path.join(HERE, '..', 'mesh'))


def build():
    mesh = Mesh()
    neck_top = body.build_body(mesh)
    grid = head.build_head(mesh, neck_top)
    # the rings are modelled anticlockwise about their outward side; the
    # runtime's face normal wants the opposite turn
    for g in mesh.groups:
        g[2] = [tuple(reversed(f)) for f in g[2]]
    return mesh, grid


def main():
    quiet = '--quiet' in sys.argv
    mesh, grid = build()
    header = {
        1: ['Quavertix dancer, block 1:',
            'body, hands, legs, clothes, skirt.',
            'Made by assets/generator.'],
        2: ['Quavertix dancer, block 2:',
            'head, face and eyes.',
            'Made by assets/generator.'],
    }
    numbers, lines = {}, {}
    for fl in (1, 2):
        path = os.path.join(OUT, 'character_%d.obj' % fl)
        numbers[fl], lines[fl] = write_obj(mesh, fl, path, header[fl])
    morph_lines = morphs.write(mesh, grid, numbers,
                               os.path.join(OUT, 'morphs.txt'))
    rib = ribbons.write(os.path.join(OUT, 'ribbons.obj'))

    errors = checks.check_records(lines, mesh)
    e, warnings, worst, open_edges = checks.check_topology(mesh)
    errors += e
    e, w, counts = checks.check_binding(mesh)
    errors += e
    warnings += w
    errors += checks.check_eyes(mesh)
    errors += morphs.check(mesh, morph_lines, numbers)
    errors += rib

    closed = []
    for name, fl, faces in mesh.groups:
        if name[0] in 'bhlfe' or name == 'c_shoes':
            closed += triangles(mesh, faces)
    volume = checks.signed_volume(mesh, closed)
    for part in checks.components(closed):
        v = checks.signed_volume(mesh, part)
        if v <= 0:
            errors.append('a closed part of %d triangles is inside out'
                          % len(part))

    if not quiet:
        total = 0
        for name, fl, faces in mesh.groups:
            n = len(triangles(mesh, faces))
            total += n
            print('%-10s file %d  %4d triangles' % (name, fl, n))
        print('root triangles %d, vertices %d, worst valence %d' % (
            total, len(mesh.pos), worst))
        print('open edges per group: %s' % open_edges)
        print('body volume %.5f' % volume)
        print('bones: %s' % ' '.join('%d:%d' % kv
                                     for kv in sorted(counts.items())))
        for w in warnings[:20]:
            print('warning: ' + w)
        if len(warnings) > 20:
            print('... %d more warnings' % (len(warnings) - 20))
    for e in errors[:40]:
        print('error: ' + e)
    if errors:
        print('%d errors' % len(errors))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
