#!/usr/bin/env python3
"""Writes the seeds of the script fuzz target (tests/fuzz/corpus/script/):
the scripts of the interpreter tests, each with a 4-byte header (family bit,
Code ID, input length little-endian) and an input."""
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), '..', 'fuzz', 'corpus', 'script')


def main_sub(body):
    return 'Sub Main\r\n' + body + 'End Sub\r\n'


SEEDS = {
    'copy_input': (2, 0, b'hello world', main_sub('Output$ = Input$\r\n')),
    'copy_input_1d_long': (1, 0, b'y' * 300, main_sub('Output$ = Input$\r\n')),
    'print': (2, 0, b'', main_sub('Print("a" + Str(5))\r\nIndication(3)\r\n')),
    'extended_vars': (2, 0, b'', main_sub('A10 = 1\r\nS0$ = "x"\r\nS19$ = S0$ + S10$\r\n')),
    'sysoutput_false': (2, 0x18, b'', main_sub('SysOutput = False\r\nSysBeeper = CodeId = 24\r\n')),
    'branches': (2, 0, b'ii', main_sub(
        'A0 = Len(Input$)\r\nIf A0 = 1 Then\r\n  Output$ = "one"\r\nElseIf A0 = 2 Then\r\n  Output$ = "two"\r\n'
        '  If 0 Then\r\n    Output$ = "never"\r\n  End If\r\nElseIf A0 = 3 Then Output$ = "three"\r\nElse\r\n'
        '  Output$ = "many"\r\nEnd If\r\nOutput$ = Output$ + "."\r\n')),
    'calls_labels': (2, 0, b'', 'Sub Main\r\nCall Twice\r\nA1 = 0\r\nAgain:\r\nA1 = A1 + 1\r\nIf A1 < 3 Then\r\n'
                     'GoTo Again\r\nEnd If\r\nOutput$ = Output$ + Str(A1)\r\nReturn\r\nEnd Sub\r\n'
                     'Sub Twice\r\nCall Once\r\nCall Once\r\nEnd Sub\r\nSub Once\r\nOutput$ = Output$ + "o"\r\n'
                     'Return\r\nEnd Sub\r\n'),
    'recursion': (2, 0, b'', 'Sub Main\r\nCall Deeper\r\nEnd Sub\r\nSub Deeper\r\nA0 = A0 + 1\r\nCall Deeper\r\n'
                  'End Sub\r\n'),
    'label_loop': (2, 0, b'', main_sub('Top:\r\nGoTo Top\r\n')),
    'static_str': (2, 0, b'', main_sub('Output$ = StaticStr$ + "|" + S1$\r\nS1$ = "v"\r\n'
                                       'StaticStr$ = StaticStr$ + "s"\r\nSetChr(StaticStr$, 1, 81)\r\n')),
    'builtins': (2, 0x31, b'hello\xff\x00abc', main_sub(
        'S1$ = Mid(Input$, 2) + Mid("abcdef", 2, 3) + Chr(65) + Str(-12)\r\n'
        'A0 = InStr(S1$, "c") + InStr(2, Input$, "l") + Len(S1$) + Asc(S1$(1))\r\n'
        'SetChr(S1$, 1, 90)\r\nSetChr(Output$, 1, 1)\r\nA1 = Rnd() + Rnd()\r\n'
        'Output$ = S1$ + Str(A0) + Input$(0) + Str(S1$ = Input$) + Str(Input$ <> "x")\r\n'
        'Print(S1$ + S1$(2) + Input$ + Mid(Output$, 3))\r\n')),
    'arithmetic': (2, 0, b'', main_sub(
        'A0 = 7 \\ 2 + -7 \\ 2 + 7 Mod -2 + 2 ^ 10 + 2 ^ 31 + 0 ^ -1\r\n'
        'A1 = (1 < 2) And (3 >= 3) Or (4 <= 1) Xor (5 <> 5) Eqv (1 > 0) Imp Not 0\r\n'
        'A2 = 2147483647 + 1 - &H7FFFFFFF * 3 + (-2147483647 - 1) \\ -1 + (-2147483647 - 1) Mod -1\r\n'
        'A3 = 10 \\ (A4 - A4)\r\n')),
    'parse_errors': (2, 0, b'', 'Sub Main\r\nCall Main\r\nA0 = True + 1\r\nS1$ = Mid("abc")\r\nx = 1\r\n'
                     'If 1\r\nElse\r\nGoTo Nowhere\r\nEnd Foo\r\n#\r\nEnd Sub\r\nSub Main\r\n'),
    'no_main': (2, 0, b'', 'Sub Foo\r\nEnd Sub\r\n'),
    'continuation': (2, 0, b'abc', main_sub("' a comment\r\nOutput$ = Input$ + _\r\n  \"x\" ' tail\r\n"
                                            'A0 = &h1f + &HFF\r\n')),
    'odd_bytes': (2, 0, b'\x00\x80\xff', main_sub('Output$ = "a\x80b" + Input$\r\nS1$ = "\x00x"\r\n')
                  + '_ A0 "open\r\n"never closed'),
    'long_strings': (2, 0, bytes(range(256)) * 2, main_sub(
        'S1$ = Input$\r\nS1$ = S1$ + S1$\r\nS1$ = S1$ + S1$\r\nS2$ = S1$\r\nS3$ = Mid(S2$, 55, 300)\r\n'
        'A0 = InStr(S2$, S3$) + InStr(60, S2$, S3$)\r\nOutput$ = S3$ + Str(A0) + Str(S1$ = S2$)\r\n')),
    'many_jumps': (2, 0, b'', main_sub('If 1 Then\r\nElse\r\nEnd If\r\n' * 70 + 'Output$ = "done"\r\n')),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (family, code_id, data, script) in SEEDS.items():
        text = script.encode('latin-1') if isinstance(script, str) else script
        header = struct.pack('<BBH', 1 if family == 1 else 0, code_id, len(data))
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(header + data + text)


if __name__ == '__main__':
    main()
