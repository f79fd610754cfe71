# The main window as seen from outside the program, for every script that finds, photographs,
# clicks or times it on an X display: tests/ui/*.sh, scripts/ and bench/ (bench/startup.cmake
# reads window_width and window_height from here). Sourced through virtual_display.sh.
#
# Points and rectangles are in client coordinates (0, 0 = the window's upper-left corner);
# rectangles are ImageMagick crop geometries, WxH+X+Y.

window_caption='Isıl Işlem Algoritması'
window_width=767
window_height=396
# Where the program places its window; with no window manager it stays there.
window_left=116
window_top=70

# The virtual screen the scripts start (xvfb-run -s "-screen 0 $virtual_screen").
virtual_screen=1024x600x24

# A point of bare button face, away from every control. It is black until the program's first
# frame reaches the X server, and never black afterwards.
paint_probe=(700 380)

# The result fields Edit1, Edit2 and Edit3: Panel1 at (8, 256), the fields at (72, 16), (72, 48)
# and (72, 80) in it, 135 x 21 each.
result_fields=(135x21+80+272 135x21+80+304 135x21+80+336)

# Click points, at the middle of each control.
hesapla_point=($((56 + 137 / 2)) $((216 + 33 / 2)))            # BitBtn1, the visible Hesapla
iterations_point=($((8 + 152 + 69 / 2)) $((4 + 136 + 24 / 2)))  # iterasyonedit, in Panel2
log_tab_point=(426 20)                                          # the last tab, "Tümü"
log_point=(500 170)                                             # Memo1, on that tab

# Memo1's text area on the last tab: dark text on white.
log_area=471x219+264+64

# More parameter fields, at their middles: ustsiniredit and Tsedit in GroupBox1 (8, 4).
upper_bound_point=($((8 + 160 + 61 / 2)) $((4 + 48 + 24 / 2)))
temperature_point=($((8 + 152 + 69 / 2)) $((4 + 104 + 24 / 2)))
