# Pulls what failed out of test output, for the end of a long log.
#   awk -v mode=ctest -v names="<name>\n<name>..." -f failures.awk LastTest.log
#     each named test's output from CTest's log;
#   awk -v mode=program -f failures.awk <program's output>
#     from a GoogleTest or QtTest program run whole, each failed test's own
#     lines (GoogleTest: [ RUN ] to [ FAILED ]; QtTest: the function's
#     messages and its FAIL!), and where the program stopped when it ended
#     inside a test.
# An excerpt longer than `whole` lines keeps the failure messages, each with
# `context` lines after it, and its last `tail_lines` lines.
BEGIN {
  if (whole == "") whole = 200
  if (context == "") context = 25
  if (tail_lines == "") tail_lines = 60
  if (mode == "ctest") {
    n = split(names, list, "\n")
    for (i = 1; i <= n; ++i) want[list[i]] = 1
  }
}

# Failure messages of GoogleTest and QtTest, sanitizer and fuzzer reports,
# and what stops a program.
function marks(line) {
  return line ~ /: Failure$/ || line ~ /^FAIL!  :/ || line ~ /^==[0-9]+==ERROR: / ||
         line ~ /^WARNING: ThreadSanitizer: / || line ~ /runtime error: / || line ~ /^QFATAL/ ||
         line ~ /^terminate called/ || line ~ /^\[  FAILED  \]/
}

# Prints out[1..count] under a title, cut when long.
function show(title,   i, from, left) {
  print ""
  print "---- " title " ----"
  if (count <= whole) {
    for (i = 1; i <= count; ++i) print out[i]
  } else {
    print "(" count " lines: each failure message with the " context " lines after it, then the last " tail_lines ")"
    from = count - tail_lines + 1
    left = 0
    for (i = 1; i < from; ++i) {
      if (marks(out[i])) {
        if (left == 0 && i > 1) print "  ..."
        left = context + 1
      }
      if (left > 0) {
        print out[i]
        --left
      }
    }
    print "  ..."
    for (i = from; i <= count; ++i) print out[i]
  }
  count = 0
}

# ---- CTest's LastTest.log
mode == "ctest" && /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; inside = 0; next }
mode == "ctest" && !inside && test != "" && /^Output:$/ { getline; inside = 1; count = 0; next }
mode == "ctest" && inside && /^<end of output>$/ {
  inside = 0
  if (test in want) show(test)
  test = ""
  next
}
mode == "ctest" && inside { out[++count] = $0; next }

# ---- a GoogleTest program's output
mode == "program" && /^\[ RUN      \] / { count = 0; running = substr($0, 14); out[++count] = $0; next }
mode == "program" && running != "" {
  out[++count] = $0
  if (index($0, "[       OK ] " running " (") == 1 || index($0, "[  SKIPPED ] " running " (") == 1) {
    running = ""
    count = 0
  } else if (index($0, "[  FAILED  ] " running " (") == 1) {
    show(running)
    running = ""
  }
  next
}

# ---- a QtTest program's output: a function's messages carry its name, and
# its result line ends them.
mode == "program" && /^\*\*\*\*\*\*\*\*\* (Start|Finished) testing of / { qt = 1; count = 0; next }
mode == "program" && qt {
  if (failing != "" && ($0 ~ /^[A-Z!]+ *: / || $0 ~ /^Totals: /)) {  # a FAIL! without its Loc line
    show(failing)
    failing = ""
  }
  out[++count] = $0
  if ($0 ~ /^FAIL!  : /) {
    failing = $0
    sub(/^FAIL!  : /, "", failing)
    sub(/\(\).*/, "()", failing)
  } else if (failing != "" && $0 ~ /^   Loc: /) {
    show(failing)
    failing = ""
  } else if ($0 ~ /^(PASS|SKIP|XFAIL|BPASS|BFAIL|BXFAIL) *: / || $0 ~ /^Totals: /) {
    count = 0
  }
  next
}

END {
  if (mode == "program" && running != "") show(running " (the program stopped in it)")
  else if (mode == "program" && failing != "") show(failing)
  else if (mode == "program" && qt && count > 0) show("where the program stopped")
}
