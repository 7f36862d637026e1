# Per column of a stream summary table, the stream name and its from, to,
# temperature, pressure, vapour fraction, mass flow, enthalpy and density
# cells, one tab-separated record a stream, in column order. A table starts
# at its "STREAM ID" line (the labels after those two words are the streams)
# and ends at a blank line; the cells of a row are its last fields, one per
# stream. Numbers as in streams.awk.
function number(s) {
  gsub(/,/, "", s)
  if (match(s, /[0-9.][-+][0-9]+$/)) s = substr(s, 1, RSTART) "E" substr(s, RSTART + 1)
  return s
}
function keep(row,    i) {
  for (i = 1; i <= n; i++) cell[row, i] = $(NF - n + i)
}
BEGIN { OFS = "\t" }
$1 == "STREAM" && $2 == "ID" {
  n = NF - 2
  for (i = 1; i <= n; i++) name[i] = $(i + 2)
  next
}
n == 0 { next }
NF == 0 {
  for (i = 1; i <= n; i++)
    print name[i], cell["from", i], cell["to", i], number(cell["temp", i]),
      number(cell["pres", i]), number(cell["vfrac", i]), number(cell["flow", i]),
      number(cell["enth", i]), number(cell["rho", i])
  n = 0
  next
}
$1 == "FROM" { keep("from"); next }
$1 == "TO" { keep("to"); next }
$1 == "TEMPERATURE" { keep("temp"); next }
$1 == "PRESSURE" { keep("pres"); next }
$1 == "VAPOR" && $2 == "FRACTION" { keep("vfrac"); next }
$1 == "MASS" && $2 == "FLOW" { keep("flow"); next }
$1 == "ENTHALPY" { keep("enth"); next }
$1 == "DENSITY" { keep("rho"); next }
