# Nanoseconds per coroutine switch against the length of tarvo's chain, for tarvo and each
# of its peers; both axes are logarithmic, so that a decade of work reads the same anywhere.
#   gnuplot -e "data='switch_sweep.dat'; out='switch_sweep.png'" switch_sweep.gp
# data: n k switches tarvo boost ucontext floor, one chain length a line.
if (!exists("data")) data = 'bench/results/switch_sweep.dat'
if (!exists("out")) out = 'bench/results/switch_sweep.png'

set terminal pngcairo size 800,500 font 'Sans,10'
set output out
set title "Cost of a coroutine switch as the chain grows (whole process time / switches)"
set xlabel "copy coroutines in the chain (n)"
set ylabel "nanoseconds per switch (whole process)"
set logscale xy
set xrange [7:140000]
set format x "10^{%L}"
set grid xtics ytics mxtics mytics lc rgb '#dddddd'
set key bottom right box opaque
plot data using 1:4 with linespoints lw 2 pt 7 title "tarvo", \
     data using 1:5 with linespoints lw 2 pt 5 title "Boost.Context", \
     data using 1:6 with linespoints lw 2 pt 9 title "ucontext", \
     data using 1:7 with linespoints lw 2 pt 13 title "bare switch"
