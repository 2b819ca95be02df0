#!/usr/bin/env bash
# The build's translation check on a small source tree: a finished translation passes; a new
# text, an unfinished translation and an empty one each fail, naming the text.
set -euo pipefail
check=$1
lupdate=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
cat >"$work/src/w.h" <<'CPP'
#include <QObject>
class W : public QObject
{
    Q_OBJECT
    void f() { tr("你好"); }
};
CPP
ts() {
  cat >"$work/t.ts" <<TS
<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>W</name>
    <message>
        <source>你好</source>
        $1
    </message>
</context>
</TS>
TS
}
fail() { echo "FAIL: $*" >&2; exit 1; }

ts '<translation>Hello</translation>'
"$check" "$lupdate" "$work/t.ts" "$work/src" || fail "a finished translation was refused"

ts '<translation type="unfinished">Hello</translation>'
if "$check" "$lupdate" "$work/t.ts" "$work/src" 2>"$work/err"; then fail "unfinished passed"; fi
grep -q '你好' "$work/err" || fail "the unfinished text is not named"

ts '<translation></translation>'
if "$check" "$lupdate" "$work/t.ts" "$work/src" 2>"$work/err"; then fail "empty passed"; fi

ts '<translation>Hello</translation>'
sed -i 's/tr("你好"); }/tr("你好"); tr("再见"); }/' "$work/src/w.h"
if "$check" "$lupdate" "$work/t.ts" "$work/src" 2>"$work/err"; then fail "a new text passed"; fi
grep -q '再见' "$work/err" || fail "the new text is not named"
grep -q '你好' "$work/err" && fail "the finished text is named"
# The tree's file is left as it was.
grep -q '再见' "$work/t.ts" && fail "the check changed the .ts"
echo "translation check: all cases as expected"
