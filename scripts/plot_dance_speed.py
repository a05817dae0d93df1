#!/usr/bin/env python3
# Draws how the dancer moves against the music's beats, from --trace files:
# per trace a panel with the mean joint speed (joints 0..19 and 24; grey per
# frame, blue smoothed by a Gaussian of sigma 5 frames), its local minima
# (green: where a pose reads as a hit), the music's beats at a steady tempo
# (red) and the frames where the plug-in's beat clock passes an integer (black).
#
#   scripts/plot_dance_speed.py OUT.png BPM [FIRST_BEAT_S] TRACE.csv...
#   scripts/plot_dance_speed.py OUT.png BEATS.txt TRACE.csv...   (beat times in seconds, blank-separated)
# (ImageMagick's convert draws the picture.)
import csv, math, sys
def speeds(path):
    rows=[list(map(float,r)) for r in list(csv.reader(open(path)))[1:]]
    J=list(range(20))+[24]
    sp=[0.0]
    for a,b in zip(rows,rows[1:]):
        s=0
        for j in J:
            s+=math.dist(a[6+3*j:9+3*j],b[6+3*j:9+3*j])
        sp.append(s/len(J))
    sp[0]=sp[1]
    k=[math.exp(-i*i/50) for i in range(-15,16)]
    sm=[]
    for f in range(len(sp)):
        num=den=0
        for i in range(-15,16):
            g=f+i
            if 0<=g<len(sp): num+=k[i+15]*sp[g]; den+=k[i+15]
        sm.append(num/den)
    return [r[1] for r in rows], sp, sm, [r[3] for r in rows]
out=sys.argv[1]; rest=sys.argv[3:]
listed=None
if sys.argv[2].endswith('.txt'): listed=[float(x) for x in open(sys.argv[2]).read().split()]; bpm=0
else: bpm=float(sys.argv[2])
first=0.0
if rest and not rest[0].endswith('.csv'): first=float(rest[0]); rest=rest[1:]
srcs=rest
W,H=1200,200*len(srcs)
svg=[]
for n,src in enumerate(srcs):
    t,sp,sm,bp=speeds(src)
    y0=200*n; mx=max(sp)
    t0,t1=t[0],t[-1]
    X=lambda tt:(tt-t0)/(t1-t0)*(W-20)+10
    marks=listed
    if marks is None:
        marks=[]
        b=first
        while b<t1: marks.append(b); b+=60/bpm
    for b in marks:
        if t0<=b<=t1: svg.append(f'stroke red stroke-width 1 line {X(b):.1f},{y0} {X(b):.1f},{y0+190}')
    pts=' '.join(f'{X(tt):.1f},{y0+190-v/mx*170:.1f}' for tt,v in zip(t,sp))
    svg.append(f'fill none stroke gray80 stroke-width 1 polyline {pts}')
    pts=' '.join(f'{X(tt):.1f},{y0+190-v/mx*170:.1f}' for tt,v in zip(t,sm))
    svg.append(f'fill none stroke blue stroke-width 2 polyline {pts}')
    for f in range(1,len(sm)-1):
        if sm[f]<sm[f-1] and sm[f]<=sm[f+1]: svg.append(f'fill green stroke green circle {X(t[f]):.1f},{y0+190-sm[f]/mx*170:.1f} {X(t[f])+4:.1f},{y0+190-sm[f]/mx*170:.1f}')
    # integer beat positions of the clock
    for f in range(1,len(bp)):
        if math.floor(bp[f])!=math.floor(bp[f-1]): svg.append(f'stroke black stroke-width 3 line {X(t[f]):.1f},{y0+180} {X(t[f]):.1f},{y0+195}')

open(out+'.mvg','w').write('\n'.join(svg))
import subprocess
subprocess.run(['convert','-size',f'{W}x{H}','xc:white','-draw',open(out+'.mvg').read(),out])
