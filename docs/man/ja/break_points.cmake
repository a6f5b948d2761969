# SPDX-License-Identifier: MIT
# Japanese has no spaces between words, and groff breaks lines only at
# spaces (groff 1.22 has no line breaking for CJK). Before a Japanese page is
# installed, each kana, kanji and full-width character gets a zero-width
# break point (\:) after it, except where Japanese never breaks a line:
# before closing punctuation and small kana, after opening punctuation. A text
# line that ends in such a character and is followed by one that starts with
# one is joined to it (\c), so that one sentence per source line shows no
# space between the lines; so is a line that ends in Japanese punctuation.
# Control lines and the NAME section stay as written (lexgrog reads them).

string(ASCII 227 _ja_e3)
string(ASCII 233 _ja_e9)
string(ASCII 239 _ja_ef)
string(ASCII 128 _ja_80)
string(ASCII 191 _ja_bf)
# The UTF-8 forms of U+3000 to U+9FFF (CJK punctuation, kana, kanji) and
# U+F000 to U+FFFF (full-width forms among them).
set(_ja_char "[${_ja_e3}-${_ja_e9}${_ja_ef}][${_ja_80}-${_ja_bf}][${_ja_80}-${_ja_bf}]")
set(_ja_no_break_before 、 。 ， ． ） 」 』 】 〕 ！ ？ ： ； ー ぁ ぃ ぅ ぇ ぉ っ ゃ ゅ ょ ァ ィ ゥ ェ ォ ッ ャ ュ ョ ℃)
set(_ja_punctuation "(、|。|，|．|：|；|！|？|）|」|』|】)")
set(_ja_no_break_after （ 「 『 【 〔)

function(_therminel_ja_break_line line out)
  string(REGEX REPLACE "(${_ja_char})" "\\1\\\\:" line "${line}")
  foreach(c ${_ja_no_break_before})
    string(REPLACE "\\:${c}" "${c}" line "${line}")
  endforeach()
  foreach(c ${_ja_no_break_after})
    string(REPLACE "${c}\\:" "${c}" line "${line}")
  endforeach()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# Writes `out` from the (configured) Japanese page `in`.
function(therminel_japanese_break_points in out)
  file(READ ${in} text)
  set(result "")
  set(first TRUE)
  set(in_name FALSE)
  set(pending "")         # the previous line, not yet written
  set(pending_text FALSE) # whether it is a text line that may be joined
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" nl)
    if(nl EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${nl} line)
      math(EXPR nl "${nl} + 1")
      string(SUBSTRING "${text}" ${nl} -1 text)
    endif()
    set(control FALSE)
    if(line MATCHES "^[.']")
      set(control TRUE)
      if(line MATCHES "^\\.SH")
        if(line MATCHES "^\\.SH +\"?名前")
          set(in_name TRUE)
        else()
          set(in_name FALSE)
        endif()
      endif()
    endif()
    set(text_line FALSE)
    if(NOT control AND NOT in_name AND NOT line STREQUAL "")
      set(text_line TRUE)
      _therminel_ja_break_line("${line}" line)
    endif()
    if(pending_text AND text_line AND pending MATCHES "${_ja_char}\\\\:$" AND line MATCHES "^${_ja_char}")
      string(APPEND pending "\\c")
    elseif(pending_text AND pending MATCHES "${_ja_punctuation}(\\\\:)?$" AND
           (text_line OR line MATCHES "^\\.(B|I|BR|IR|RB|RI|BI|IB) "))
      # No space after Japanese punctuation, whatever comes next on the line.
      string(APPEND pending "\\c")
    endif()
    if(NOT first)
      string(APPEND result "${pending}\n")
    endif()
    set(first FALSE)
    set(pending "${line}")
    set(pending_text ${text_line})
  endwhile()
  string(APPEND result "${pending}\n")
  file(WRITE ${out} "${result}")
endfunction()
