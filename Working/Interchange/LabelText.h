#ifndef TESSEL_INTERCHANGE_LABELTEXT_H
#define TESSEL_INTERCHANGE_LABELTEXT_H

// Label texts between the interchange files and the block syntax.
//
// A label of the block syntax is one word: bytes "!".."~" other than
// , [ ] / * = < >, at most FileTools::kBufferSize of them. Texts from other
// files may hold anything, so they are carried reversibly: every byte that
// cannot stand in a word, and "%" itself, becomes "%" and two upper-case hex
// digits ("setosa" stays, "Iris setosa" becomes "Iris%20setosa", "a=b"
// "a%3Db", "50%" "50%25", UTF-8 "é" "%C3%A9"). Writing to another format
// turns every "%XX" back into its byte. An empty text is no label at all.

#include <optional>
#include <string>
#include <string_view>

// The word for `text`; nothing when it would exceed the block syntax's token
// length. `text` must not be empty.
std::optional<std::string> EncodeLabel(std::string_view text);
// The same for a label token of a blank-separated file (SOM_PAK, ESOM), which
// holds the word form already: "%" stays as it is, so the word written there
// reads back unchanged.
std::optional<std::string> EncodeLabelToken(std::string_view token);
// The text of a word: "%XX" with two hex digits becomes its byte, any other
// "%" stays as it is.
std::string DecodeLabel(std::string_view word);

#endif
