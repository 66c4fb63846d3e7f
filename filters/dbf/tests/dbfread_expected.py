#!/usr/bin/python3
"""What the grid of a table should show, from the independent reader dbfread.

Reads every record in file order (deleted ones too, as the grid shows them)
and applies the grid's text rules to each raw value. Prints:
  HEADING <hex name>                  one line per field, in order
  VALUE <record> <x> <hex text>       one line per drawn value, in drawing order
with record counted from 1 and x the value's left end in page units."""
import sys

import dbfread

CHAR_WIDTH = 8
LEFT_MARGIN = 32


class AnyRecordFlag(bytes):
    """Matches every record flag, so dbfread yields deleted records in place."""

    def __eq__(self, other):
        return other not in (b'\x1a', b'')

    __hash__ = bytes.__hash__


def value_text(field_type, raw):
    if field_type in 'CN':
        return raw.split(b'\0')[0]
    if field_type == 'D':
        d = (raw + b'\0' * 8)[:8]
        return (d[4:6] + b'/' + d[6:8] + b'/' + d[0:4]).split(b'\0')[0]
    if field_type == 'L':
        return b'T' if raw[:1] in (b'T', b't') else b'F'
    if field_type == 'M':
        return b'  <MEMO>  '
    return b'UNKNOWN'


def column_width(field):
    extra = 2 if field.type == 'D' else 0
    return max(len(field.name.rstrip(' ')), field.length + extra)


def main(path):
    table = dbfread.DBF(path, raw=True, encoding='latin-1')
    starts, col = [], 0
    for field in table.fields:
        starts.append(col)
        col += column_width(field) + 1
        print('HEADING', field.name.rstrip(' ').encode('latin-1').hex())
    number = 0
    for record in table._iter_records(AnyRecordFlag(b' ')):
        values = list(record.values())
        if any(len(v) < f.length for v, f in zip(values, table.fields)):
            break  # a partial record at the end is not shown
        number += 1
        for field, raw, start in zip(table.fields, values, starts):
            text = value_text(field.type, raw)
            if all(c == 0x20 for c in text[:field.length]):
                continue
            x = LEFT_MARGIN + CHAR_WIDTH * start
            print('VALUE', number, x, text.rstrip(b' \0').hex() or '-')


main(sys.argv[1])
