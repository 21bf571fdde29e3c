# SPDX-License-Identifier: MIT
# Nanoseconds per coroutine switch against the length of tarvo's chain, for tarvo and each
# of its peers; both axes are logarithmic, so that a decade of work reads the same anywhere.
# Each point is the median of the runs, its bar reaches from the least to the greatest.
#   gnuplot -e "data='switch_sweep.dat'; out='switch_sweep.png'; run='…'; runs='…'" switch_sweep.gp
# data: n k switches, the medians of tarvo boost ucontext floor, then the least and the
# greatest of each in that order, one chain length a line. run names the date and the
# machine, runs what the points and bars are.
if (!exists("data")) data = 'switch_sweep.dat'
if (!exists("out")) out = 'switch_sweep.png'
if (!exists("run")) run = ''
if (!exists("runs")) runs = ''

set terminal pngcairo size 800,540 font 'Sans,10'
set output out
set title "Cost of a coroutine switch as the chain grows (whole process time / switches)\n".run."\n".runs noenhanced
set xlabel "copy coroutines in the chain (n)"
set ylabel "nanoseconds per switch (whole process)"
set logscale xy
set xrange [7:140000]
set format x "10^{%L}"
set grid xtics ytics mxtics mytics lc rgb '#dddddd'
set key bottom right box opaque
set bars 1.5
plot data using 1:4:8:9 with yerrorlines lw 2 pt 7 title "tarvo", \
     data using 1:5:10:11 with yerrorlines lw 2 pt 5 title "Boost.Context", \
     data using 1:6:12:13 with yerrorlines lw 2 pt 9 title "ucontext", \
     data using 1:7:14:15 with yerrorlines lw 2 pt 13 title "bare switch"
