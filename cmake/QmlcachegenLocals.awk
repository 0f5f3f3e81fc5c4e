# Sorts each run of plain local declarations ("Type rN_M;", no initialiser) by N and M; every
# other line, a statement naming such a local among them, stays where it is.
function flush(   i, j, t, tk) {
  for (i = 2; i <= n; i++) {
    t = run[i]; tk = key[i]
    for (j = i - 1; j >= 1 && key[j] > tk; j--) { run[j + 1] = run[j]; key[j + 1] = key[j] }
    run[j + 1] = t; key[j + 1] = tk
  }
  for (i = 1; i <= n; i++) print run[i]
  n = 0
}
/^[A-Za-z_][A-Za-z0-9_:<>, *]*[ *]r[0-9]+_[0-9]+;$/ && !/^(return|delete|goto|throw|co_return|co_yield|co_await)[ *(]/ {
  s = $0; sub(/;$/, "", s); sub(/.*[ *]r/, "", s); split(s, p, "_")
  n++; run[n] = $0; key[n] = sprintf("%09d_%09d", p[1], p[2]); next
}
{ if (n) flush(); print }
END { if (n) flush() }
