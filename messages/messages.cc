// Written in UTF-8; the build turns every Japanese text in this file into
// code page 932 bytes.  Formats are defined constexpr, which checks them.
#include "messages/messages.h"

// Holds the wording of the program's messages, as plain byte arrays where the text is fixed and as
// typed formats where a name is filled in. Each text carries its own closing line feed. The
// header's extern declarations give these constants external linkage; a const defined here without
// one would stay local to this file and fail to link elsewhere.
const char msg_dictionary_not_opened[] = "ピンチパンチポ～ンチ！辞書が開かないよ～ん！\n";
const char msg_empty_word_class[] = "単語のない品詞があります\n";
const char msg_too_many_words[] = "単語の最大数を越えました。少し減らして下さい。\n";
const char msg_dictionary_faulty[] = "辞書に不都合があります。\n";
constexpr Format<const char*> msg_out_of_memory{"「%s」でメモリが足りなくなりました。\n"};
const char msg_out_of_memory_elsewhere[] = "メモリが足りなくなりました。\n";

const char msg_bad_option[] = "オプションの指定が違います。\n";
// All three arguments have the same type, so swapping them still compiles; keep version,
// dictionary, collection. Padding counts a full-width character as two columns: 18 spaces plus
// 格言集は (8) match the 26 of the line above.
constexpr Format<const char*, const char*, const char*> help_format{
    "\n格言自動生成 Ver %s の世界へようこそ！\n"
    "起動方法: ZETO91 [オプション] [辞書ファイル]\n\n"
    "オプション: /e            エンドレス・モード\n"
    "            /l            １行制限解除モード\n"
    "            /fFILENAME    格言集用ファイルのファイルネーム\n"
    "            /a            格言集にすべて記録\n"
    "            /n            格言集を作らない\n"
    "            /A            アペンド出力モード\n"
    "            /c            有色表示抑制\n"
    "            /r[0-9]       乱数頻度の変更\n"
    "            /h            このヘルプを表示\n\n"
    "何も指定しないときの辞書は %s\n"
    "                  格言集は %s になっています。\n"};

const char msg_press_a_key[] = "\n\n      何かキーを押してください。\n\n";
const char msg_kept[] = "      嗚呼、目から鱗が…。\n";
const char msg_goodbye[] =
    "\nご利用頂きありがとうございました。\n"
    "またのご利用をお待ちしております。\n";

const char msg_collection_not_opened[] = "格言集用ファイルが開きません！\n";
const char msg_temporary_not_created[] = "warning: テンポラリファイルが作れません。\n";
const char msg_temporary_not_opened[] = "テンポラリファイルがオープンできません。\n";
const char msg_append_target_not_opened[] = "格言集がオープンできません。\n";
constexpr Format<const char*> msg_appended{"\n見よ、格言集 %s 。それは魂の故郷。\n"};

// Failures to write: a maxim is never lost unnoticed.
const char msg_collection_not_written[] = "格言集用ファイルに書き込めません！\n";
const char msg_temporary_not_written[] = "テンポラリファイルに書き込めません！\n";
// Tells the user the maxims survive in the temporary file, whereas the next text says they already
// reached the collection.
const char msg_append_not_written[] = "格言集に書き込めません。格言はテンポラリファイルに残っています。\n";
const char msg_temporary_not_removed[] = "格言は格言集に入りましたが、テンポラリファイルが消せません。\n";
