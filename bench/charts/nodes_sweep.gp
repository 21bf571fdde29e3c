# plexa's run time against the number of nodes beside the state-machine floor, and the same
# as nanoseconds per message processed, since the message count also grows with the nodes.
#   gnuplot -e "data='nodes_sweep.dat'; out='nodes_sweep.png'" nodes_sweep.gp
# data: nodes messages plexa_s floor_s plexa_ns_per_message floor_ns_per_message, one size a line.
if (!exists("data")) data = 'bench/results/nodes_sweep.dat'
if (!exists("out")) out = 'bench/results/nodes_sweep.png'

set terminal pngcairo size 1000,450 font 'Sans,10'
set output out
set multiplot layout 1,2 title "plexa as the network grows (stop time 100000, processing up to 1000)"
set logscale x
set xrange [300:1600000]
set format x "10^{%L}"
set xlabel "nodes (-n)"
set grid xtics ytics mxtics mytics lc rgb '#dddddd'
set key top left box opaque

set title "run time"
set logscale y
set ylabel "seconds (whole process)"
plot data using 1:3 with linespoints lw 2 pt 7 title "plexa", \
     data using 1:4 with linespoints lw 2 pt 5 title "state machine"

set title "cost per message"
unset logscale y
set yrange [0:*]
set ylabel "nanoseconds per message processed"
plot data using 1:5 with linespoints lw 2 pt 7 title "plexa", \
     data using 1:6 with linespoints lw 2 pt 5 title "state machine"
unset multiplot
