#pragma once
// A property-table payload written out by hand from the format: the length
// word, then a binary resource file holding the table's dictionary
//   speed → float 2.5, team → id "blue", on → { _T_: bool, v: 1 },
//   id → { _T_: vynNetInt64, v: { L: 5, H: 1 } }
// Two hex digits a byte; '#' starts a comment. The CRC-32 of each id record
// and the closing MD5 were computed outside the engine.

inline constexpr const char kPropTablePayloadHex[] = R"(
# --- length word: 374 bytes of resource file follow
76 01 00 00
# --- binary resource file, version 1, not compressed
31 46 44 51                    # magic "QDF1" ('1' 'F' 'D' 'Q')
45 4e 4f 4e                    # compression "NONE" ('E' 'N' 'O' 'N')
# --- context block "CTX3": 11 ids, no files, no functions, 11 names listed
43 54 58 33                    # "CTX3"
0b 00 00 00  00 00 00 00  00 00 00 00  0b 00 00 00
# id records: CRC-32 of the lower-case text + its length, length, text, zero
fb fe 26 0f  05 00 00 00  73 70 65 65 64 00               # 0 speed
23 a6 e0 c4  04 00 00 00  74 65 61 6d 00                  # 1 team
b8 ca 36 9e  04 00 00 00  62 6c 75 65 00                  # 2 blue
0b 40 26 28  03 00 00 00  5f 74 5f 00                     # 3 _t_
96 36 81 55  04 00 00 00  62 6f 6f 6c 00                  # 4 bool
85 3b 64 6b  01 00 00 00  76 00                           # 5 v
ca 29 b6 09  02 00 00 00  6f 6e 00                        # 6 on
ff c2 06 96  01 00 00 00  6c 00                           # 7 l
e8 06 6b 91  01 00 00 00  68 00                           # 8 h
6f 73 3a db  0b 00 00 00  76 79 6e 6e 65 74 69 6e 74 36 34 00   # 9 vynnetint64
52 67 39 bf  02 00 00 00  69 64 00                        # 10 id
00                             # records take 137 bytes: 137 AND 3 = 1 zero byte
# --- data header: 21 nodes, no pointer tables, no data or string area
44 41 54 41  15 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00
# --- nodes: first word type << 28 | count, second word value / id / link
04 00 00 30  01 00 00 00       #  0 root dictionary, 4 pairs from node 1
00 00 00 60  00 00 00 00       #  1 key speed
00 00 00 20  00 00 20 40       #  2   float 2.5
00 00 00 60  01 00 00 00       #  3 key team
00 00 00 60  02 00 00 00       #  4   id blue
00 00 00 60  06 00 00 00       #  5 key on
02 00 00 30  03 00 00 00       #  6   typed value, 2 pairs from node 9
00 00 00 60  0a 00 00 00       #  7 key id
02 00 00 30  05 00 00 00       #  8   typed value, 2 pairs from node 13
00 00 00 60  03 00 00 00       #  9 _T_
00 00 00 60  04 00 00 00       # 10   bool
00 00 00 60  05 00 00 00       # 11 v
00 00 00 00  01 00 00 00       # 12   unsigned 1
00 00 00 60  03 00 00 00       # 13 _T_
00 00 00 60  09 00 00 00       # 14   vynNetInt64
00 00 00 60  05 00 00 00       # 15 v
02 00 00 30  01 00 00 00       # 16   halves, 2 pairs from node 17
00 00 00 60  07 00 00 00       # 17 L
00 00 00 00  05 00 00 00       # 18   unsigned 5
00 00 00 60  08 00 00 00       # 19 H
00 00 00 00  01 00 00 00       # 20   unsigned 1
# --- MD5 of every byte of the file before it
f9 6d 8a 18 d2 c8 5b dc 1d f4 fb db d5 fc 71 fa
)";
