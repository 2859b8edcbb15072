#pragma once
// The dictionary checker's texts, as code page 932 bytes; those that take
// arguments are formats of the types they take.

#include "base/format_text.h"

extern const char chk_usage[];
extern const char chk_help_body[];  // after chk_usage: the options and exit statuses
extern const char chk_unknown_option[];  // the option and a line feed follow
extern const char chk_bad_number[];  // the argument and a line feed follow
extern const char chk_preview_only[];
extern const Format<const char*, int> chk_no_template_there;  // file, line
extern const char chk_no_dictionary[];
extern const Format<const char*, int, const char*> chk_error;  // file, line, text
extern const Format<const char*, int, const char*> chk_warning;  // file, line, text
extern const Format<const char*, const char*> chk_file_error;  // file, text
extern const Format<const char*, const char*> chk_file_warning;  // file, text

extern const char chk_not_opened[];
extern const char chk_missing[];
extern const char chk_denied[];
extern const char chk_directory[];
extern const char chk_not_regular[];
extern const char chk_not_read[];
extern const char chk_too_large[];
extern const Format<int> chk_class;  // number
extern const Format<int, const char*> chk_class_labelled;  // number, label
extern const Format<const char*> chk_empty_class;  // class
extern const Format<const char*> chk_too_many;  // class
extern const char chk_after_last[];
extern const char chk_out_of_memory[];
extern const Format<int> chk_missing_classes;  // markers found

extern const Format<int, unsigned> chk_not_utf8;  // line, byte
extern const Format<unsigned> chk_lacking_character;  // code point; the character follows
extern const char chk_lacking_character_after[];
extern const Format<unsigned> chk_stray_byte;  // byte
extern const Format<int> chk_nul_byte;  // byte position
extern const Format<int, unsigned> chk_control_byte;  // byte position, byte
extern const Format<int, unsigned> chk_bad_byte;  // byte position, byte
extern const Format<const char*, int> chk_hidden_placeholder;  // character, letter
extern const Format<size_t> chk_long_line;  // bytes
extern const Format<size_t, const char*, const char*> chk_comment_tail;  // bytes, class, the tail's first piece
extern const char chk_the_title[];
extern const Format<size_t> chk_piece_marker;  // byte position
extern const Format<size_t> chk_long_title;  // bytes
extern const Format<const char*, int> chk_duplicate;  // entry, first line
extern const Format<const char*, const char*, int> chk_never_chosen;  // entry, class, line
extern const Format<size_t, size_t> chk_never_fits;  // shortest, limit
extern const Format<const char*, int, size_t> chk_too_few_words;  // class, needed, distinct

extern const Format<int, const char*> chk_attribution_not_last;  // line, text of the template that reads as one
extern const Format<const char*> chk_comment_after_word;  // entry
extern const Format<const char*> chk_indented_comment;  // entry
extern const char chk_blank_word[];
extern const Format<const char*> chk_leading_space;  // entry
extern const Format<const char*> chk_trailing_space;  // entry
extern const Format<const char*, int, const char*> chk_duplicate_but_space;  // entry, line, other entry
extern const Format<const char*, const char*, int, const char*> chk_word_holds_word;  // word, word held, its line, word held
extern const Format<const char*> chk_placeholder_in_word;  // ASCII word
extern const Format<const char*, int> chk_full_width_placeholder;  // character, letter
extern const char chk_no_title[];
extern const char chk_no_maxim_template[];
extern const char chk_attribution_dashes[];
extern const Format<const char*, const char*, const char*, int> chk_ending_has_word;  // ending, class, word, line
extern const Format<const char*, int, const char*, const char*, const char*> chk_particle_pair;  // word, template line, particle, pair halves
extern const char chk_particles[];
extern const char chk_good_particle_pairs[];
extern const Format<const char*, const char*> chk_bracket_after_optional;  // word, class of the optional word
extern const char chk_opening_brackets[];

extern const Format<int, int> chk_repeated;  // last line, reports
extern const Format<int, int, int> chk_more_of_kind;  // first line, more, shown

extern const Format<const char*, const char*> chk_summary_title;  // file, title
extern const char chk_summary_utf8[];
extern const char chk_summary_cp932[];
extern const Format<const char*, size_t> chk_summary_class;  // class, entries
extern const Format<size_t> chk_summary_templates;  // maxim templates
extern const Format<double, double> chk_summary_fit;  // maxims, attributions
extern const Format<const char*, int, int> chk_summary_counts;  // file, errors, warnings

extern const Format<const char*, unsigned, int, const char*, int, unsigned> chk_preview_seed;  // file, seed, maxims, limit, frequency, seed
extern const char chk_preview_limit_on[];
extern const char chk_preview_limit_off[];
extern const Format<const char*, const char*> chk_preview_maxim;  // maxim line, attribution line
extern const Format<int> chk_preview_from_template;  // line
extern const Format<const char*, int> chk_preview_templates;  // file, builds a template
extern const Format<int, double, int, const char*> chk_preview_template_fit;  // line, share, builds, template
extern const Format<int, double, int, const char*> chk_preview_attribution_fit;  // line, share, builds, template
extern const Format<const char*> chk_preview_words;  // file
extern const Format<const char*> chk_preview_class;  // class
extern const Format<int, const char*, size_t, double, int, int, const char*> chk_preview_word_fit;  // line, word, bytes, share, placed, fitted, remark
extern const Format<int, const char*, size_t> chk_preview_word_unseen;  // line, word, bytes
extern const char chk_preview_seldom[];
extern const char chk_preview_never[];
