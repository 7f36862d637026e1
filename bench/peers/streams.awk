# Per stream block of a stream report, the stream name and the first column
# of temperature, pressure, flow and enthalpy, one tab-separated record a
# block. Numbers lose their thousands commas and get the exponent letter
# where only the sign stands (-2.3451+05 -> -2.3451E+05).
function number(s) {
  gsub(/,/, "", s)
  if (match(s, /[0-9.][-+][0-9]+$/)) s = substr(s, 1, RSTART) "E" substr(s, RSTART + 1)
  return s
}
BEGIN { OFS = "\t" }
$1 == "STREAM" && $3 == "FROM" { name = $2; next }
$1 == "TEMPERATURE" { temp = number($3); next }
$1 == "PRESSURE" { pres = number($3); next }
$1 == "FLOW" { flow = number($3); next }
$1 == "ENTHALPY" { print name, temp, pres, flow, number($3) }
