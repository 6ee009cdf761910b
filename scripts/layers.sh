#!/bin/sh
# The layer picture of the README, read from the build files: every target
# that the product's CMakeLists.txt files make (tests, benchmarks and
# examples left out) with what its target_link_libraries name. Targets stand
# in layers, the highest first; a target names only targets of lower layers.
# What a target links privately stands in parentheses, and names with "::"
# come from outside.
#
#   scripts/layers.sh          prints the picture
#   scripts/layers.sh --check  compares it with the README's (exit 1 when they differ)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

picture() {
  find "$root" \( -name .git -o -path "$root/build*" -o -path "$root/tests" -o -path "$root/bench" \
                  -o -path "$root/examples" -o -path "$root/cmake" \) -prune -o -name CMakeLists.txt -print |
    LC_ALL=C sort |
    xargs cat |
    awk '
      function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
      # ${var} of the enclosing foreach loops, one name a value.
      function expand(name, out,   i, v, n, k, parts, m) {
        n = split(name, out, SUBSEP)
        for (i = depth; i >= 1; --i) {
          v = "${" loop_var[i] "}"
          if (index(name, v) == 0) continue
          m = split(loop_values[i], parts, " ")
          n = 0
          for (k = 1; k <= m; ++k) {
            out[++n] = name
            gsub(/\$\{[a-z_]+\}/, parts[k], out[n])
          }
          return n
        }
        return n
      }
      function statement(text,   words, n, i, kind, targets, t, count, dep) {
        gsub(/[()]/, " ", text)
        n = split(trim(text), words, /[ \t\n]+/)
        if (words[1] == "foreach") {
          ++depth
          loop_var[depth] = words[2]
          loop_values[depth] = ""
          for (i = 3; i <= n; ++i) loop_values[depth] = loop_values[depth] " " words[i]
          return
        }
        if (words[1] == "endforeach") { --depth; return }
        if (words[1] == "add_library" || words[1] == "add_executable") {
          count = expand(words[2], targets)
          for (t = 1; t <= count; ++t) if (targets[t] !~ /\$/) made[targets[t]] = 1
          return
        }
        if (words[1] != "target_link_libraries") return
        count = expand(words[2], targets)
        kind = "public"
        for (i = 3; i <= n; ++i) {
          dep = words[i]
          if (dep == "PUBLIC" || dep == "INTERFACE") { kind = "public"; continue }
          if (dep == "PRIVATE") { kind = "private"; continue }
          if (dep ~ /^(-|\$)/) continue  # link options, generator expressions, variables
          for (t = 1; t <= count; ++t) {
            if (targets[t] ~ /\$/) continue
            links[targets[t], dep] = kind == "public" || links[targets[t], dep] == "public" ? "public" : "private"
          }
        }
      }
      {
        line = $0
        sub(/#.*/, "", line)
        if (open == "" && line !~ /^[ \t]*(foreach|endforeach|add_library|add_executable|target_link_libraries)[ \t]*\(/)
          next
        open = open " " line
        if (gsub(/\(/, "(", open) > gsub(/\)/, ")", open)) next
        statement(open)
        open = ""
      }
      function level(t,   key, l, d, parts) {
        if (t in memo) return memo[t]
        memo[t] = 0
        l = 0
        for (key in links) {
          split(key, parts, SUBSEP)
          if (parts[1] != t || !(parts[2] in made) || parts[2] == t) continue
          d = level(parts[2]) + 1
          if (d > l) l = d
        }
        memo[t] = l
        return l
      }
      # "a, b, c" of the sorted names, those named privately last in parentheses.
      function names(t, kind,   key, list, n, parts, i, j, tmp, text) {
        n = 0
        for (key in links) {
          split(key, parts, SUBSEP)
          if (parts[1] == t && links[key] == kind) list[++n] = parts[2]
        }
        for (i = 2; i <= n; ++i)
          for (j = i; j > 1 && list[j - 1] > list[j]; --j) { tmp = list[j]; list[j] = list[j - 1]; list[j - 1] = tmp }
        text = ""
        for (i = 1; i <= n; ++i) text = text (i > 1 ? ", " : "") list[i]
        return text
      }
      # One line a target, wrapped at 100 columns under its first name; the
      # breaks are \001 until the lines are sorted.
      function wrap(head, text,   indent, out, words, n, i, width) {
        indent = sprintf("%" length(head) "s", "")
        out = head
        width = length(head)
        n = split(text, words, " ")
        for (i = 1; i <= n; ++i) {
          if (width + 1 + length(words[i]) > 100) {
            out = out "\001" indent
            width = length(indent)
          } else if (i > 1) {
            out = out " "
            ++width
          }
          out = out words[i]
          width += length(words[i])
        }
        return out
      }
      END {
        for (t in made) {
          pub = names(t, "public")
          priv = names(t, "private")
          text = pub
          if (priv != "") text = text (pub != "" ? " " : "") "(privately " priv ")"
          printf "%d\t%s\t%s\n", level(t), t, text == "" ? t " (links nothing)" : wrap(t " -> ", text)
        }
      }' |
    LC_ALL=C sort -t "$(printf '\t')" -k1,1nr -k2,2 |
    awk -F '\t' '
      NR > 1 && $1 != last { print "" }
      { last = $1; sub(/^[^\t]*\t[^\t]*\t/, ""); gsub(/\001/, "\n"); print }'
}

readme_picture() {
  awk '/^<!-- layers: scripts\/layers.sh -->$/ { marked = 1; next }
       marked && /^```/ { if (inside) exit; inside = 1; next }
       inside { print }' "$root/README.md"
}

case "${1:-}" in
  --check)
    expected=$(picture)
    actual=$(readme_picture)
    if [ "$expected" != "$actual" ]; then
      echo "README.md's layer picture differs from the build files; scripts/layers.sh prints the true one:" >&2
      printf '%s\n' "$expected" > "${TMPDIR:-/tmp}/kv-layers.$$"
      printf '%s\n' "$actual" | diff -u - "${TMPDIR:-/tmp}/kv-layers.$$" >&2 || true
      rm -f "${TMPDIR:-/tmp}/kv-layers.$$"
      exit 1
    fi
    ;;
  "") picture ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
