# SPDX-License-Identifier: MIT
# plexa's run time against the number of nodes beside the state-machine floor, and the same
# as nanoseconds per message processed, since the message count also grows with the nodes.
# Each point is the median of the runs, its bar reaches from the least to the greatest.
#   gnuplot -e "data='nodes_sweep.dat'; out='nodes_sweep.png'; run='…'; runs='…'" nodes_sweep.gp
# data: nodes messages plexa_s floor_s plexa_ns_per_message floor_ns_per_message (medians),
# then plexa's least and greatest seconds and the floor's, one size a line. run names the
# date and the machine, runs what the points and bars are.
if (!exists("data")) data = 'nodes_sweep.dat'
if (!exists("out")) out = 'nodes_sweep.png'
if (!exists("run")) run = ''
if (!exists("runs")) runs = ''

set terminal pngcairo size 1000,480 font 'Sans,10'
set output out
set multiplot layout 1,2 title "plexa as the network grows (stop time 100000, processing up to 1000)\n".run."\n".runs noenhanced
set logscale x
set xrange [300:1600000]
set format x "10^{%L}"
set xlabel "nodes (-n)"
set grid xtics ytics mxtics mytics lc rgb '#dddddd'
set key top left box opaque
set bars 1.5

set title "run time"
set logscale y
set ylabel "seconds (whole process)"
plot data using 1:3:7:8 with yerrorlines lw 2 pt 7 title "plexa", \
     data using 1:4:9:10 with yerrorlines lw 2 pt 5 title "state machine"

set title "cost per message"
unset logscale y
set yrange [0:*]
set ylabel "nanoseconds per message processed"
plot data using 1:5:($7 * 1e9 / $2):($8 * 1e9 / $2) with yerrorlines lw 2 pt 7 title "plexa", \
     data using 1:6:($9 * 1e9 / $2):($10 * 1e9 / $2) with yerrorlines lw 2 pt 5 title "state machine"
unset multiplot
