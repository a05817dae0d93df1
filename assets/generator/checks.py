"""Checks the generated dancer against what the runtime relies on. Each check
returns a list of problems; warnings are reported but do not fail."""

import math
from collections import defaultdict

from meshkit import f32, triangles, sub, cross, dot, length
import skeleton

SIDE_PLUS = {1, 2, 3, 4, 10, 11, 12, 13, 19}
SIDE_MINUS = {5, 6, 7, 8, 14, 15, 16, 17, 18}


def all_triangles(mesh, files=(1, 2)):
    out = []
    for name, fl, faces in mesh.groups:
        if fl in files:
            for t in triangles(mesh, faces):
                out.append((name, t))
    return out


def check_records(lines_by_file, mesh):
    errors = []
    for fl, lines in lines_by_file.items():
        for n, line in enumerate(lines, 1):
            if len(line) > 39:
                errors.append('character_%d.obj:%d: line longer than 39 '
                              'characters' % (fl, n))
    if len(mesh.groups) > 20:
        errors.append('more than 20 groups')
    for name, fl, faces in mesh.groups:
        if len(name) > 49:
            errors.append('group name too long: ' + name)
    tris = all_triangles(mesh)
    if len(tris) > 2000:
        errors.append('%d root triangles, more than 2000' % len(tris))
    zero = [i for i, p in enumerate(mesh.pos) if p == (0.0, 0.0, 0.0)]
    if zero:
        errors.append('a vertex at the origin would merge with placeholders')
    singles = {tuple(f32(c) for c in p) for p in mesh.pos}
    if len(singles) != len(mesh.pos):
        errors.append('distinct vertex texts read as equal numbers')
    return errors


def check_topology(mesh):
    errors, warnings = [], []
    tris = all_triangles(mesh)
    directed = {}
    undirected = defaultdict(list)
    neighbours = defaultdict(set)
    around = defaultdict(int)
    for name, (a, b, c) in tris:
        if len({a, b, c}) < 3:
            errors.append('%s: triangle with repeated corner' % name)
            continue
        pa, pb, pc = ([f32(x) for x in mesh.pos[i]] for i in (a, b, c))
        n = cross(sub(pc, pa), sub(pb, pa))
        if length(n) < 1e-9:
            errors.append('%s: degenerate triangle %s' % (name, (a, b, c)))
        for u, v in ((a, b), (b, c), (c, a)):
            if (u, v) in directed:
                errors.append('%s: edge %d-%d wound the same way as in %s'
                              % (name, u, v, directed[(u, v)]))
            directed[(u, v)] = name
            undirected[frozenset((u, v))].append(name)
            neighbours[u].add(v)
            neighbours[v].add(u)
        for i in (a, b, c):
            around[i] += 1
    for e, users in undirected.items():
        if len(users) > 2:
            errors.append('edge %s shared by %d triangles' % (sorted(e),
                                                              len(users)))
    worst = max(len(s) for s in neighbours.values())
    for i, s in neighbours.items():
        if len(s) > 20 or around[i] > 20:
            errors.append('vertex %s has %d neighbours' % (mesh.text[i],
                                                           len(s)))
        elif len(s) > 10:
            warnings.append('vertex %s has %d neighbours' % (mesh.text[i],
                                                             len(s)))
    open_edges = defaultdict(int)
    for e, users in undirected.items():
        if len(users) == 1:
            open_edges[users[0]] += 1
    return errors, warnings, worst, dict(open_edges)


def signed_volume(mesh, tris):
    """Volume enclosed with the runtime's face normal (p2-p0) x (p1-p0)
    taken as outward."""
    v = 0.0
    for a, b, c in tris:
        pa, pb, pc = mesh.pos[a], mesh.pos[b], mesh.pos[c]
        v += dot(pa, cross(pc, pb)) / 6.0
    return v


def check_binding(mesh):
    errors, warnings = [], []
    used = set()
    for name, fl, faces in mesh.groups:
        for f in faces:
            used.update(f)
    counts = defaultdict(int)
    for i in sorted(used):
        p = mesh.pos[i]
        bone, margin = skeleton.bind(p)
        counts[bone] += 1
        tag = mesh.tag[i]
        ok = bone in skeleton.allowed(tag)
        if p[0] > 0 and bone in SIDE_MINUS or p[0] < 0 and bone in SIDE_PLUS:
            ok = False
        if not ok:
            errors.append('vertex %s (%s) binds to bone %d %s' % (
                mesh.text[i], tag, bone, skeleton.NAMES[bone]))
        elif margin < 2e-5 and p[0] != 0.0:
            warnings.append('vertex %s (%s) binds to %s by only %.2g' % (
                mesh.text[i], tag, skeleton.NAMES[bone], margin))
    return errors, warnings, dict(counts)


def check_eyes(mesh):
    errors = []
    for name, fl, faces in mesh.groups:
        if not name.startswith('e'):
            continue
        for t in triangles(mesh, faces):
            if mesh.pos[t[0]][0] == 0.0:
                errors.append('eye triangle with its first corner on x = 0')
            xs = {math.copysign(1, mesh.pos[i][0]) for i in t}
            if len(xs) > 1:
                errors.append('eye triangle spanning both eyes')
    return errors


def components(tris):
    """Triangles grouped into pieces that share vertices."""
    parent = {}

    def find(a):
        while parent.setdefault(a, a) != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a
    for t in tris:
        for v in t[1:]:
            parent[find(v)] = find(t[0])
    out = {}
    for t in tris:
        out.setdefault(find(t[0]), []).append(t)
    return list(out.values())
