#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_document.hpp"

// Generated documents of four characters that real JSON has, each the same for its seed on every
// platform: coordinates (long fractions in nested arrays, as GeoJSON), a catalog (many small
// objects of short strings and integers, pretty-printed), social-media records (long UTF-8
// texts, escapes, nested user objects, pretty-printed) and social-media records in the
// proportions of real ones (mostly Japanese text, retweets nested).
namespace peg_trees::bench {

namespace corpus_detail {

// xorshift32: fixed and portable, unlike the distributions of <random>.
class random_source {
 public:
  explicit random_source(std::uint32_t seed) noexcept : state_(seed | 1U) {}
  std::uint32_t next() noexcept {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    return state_;
  }
  std::uint32_t pick(std::uint32_t n) noexcept { return next() % n; }

 private:
  std::uint32_t state_;
};

inline void append_digits(std::string& out, random_source& random, std::uint32_t count) {
  for (; count > 0; --count) {
    out += static_cast<char>('0' + random.pick(10));
  }
}

// A positive integer of exactly `count` digits.
inline void append_integer(std::string& out, random_source& random, std::uint32_t count) {
  out += static_cast<char>('1' + random.pick(9));
  append_digits(out, random, count - 1);
}

// Pretty-printing: a line break and `depth` levels of indentation.
inline void indent(std::string& out, int depth, std::size_t width) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * width, ' ');
}

}  // namespace corpus_detail

// A FeatureCollection of polygons, compact: rings of points that walk in small steps, so that
// their integer parts (longitudes -141 to -52, latitudes 41 to 83) stay the same from one point to
// the next as a border's do, each coordinate written with fifteen fraction digits, the last
// ones the noise of a binary fraction printed in full.
inline std::string coordinates_document(std::size_t target_size, std::uint32_t seed) {
  corpus_detail::random_source random(seed);
  std::string out = R"({"type":"FeatureCollection","features":[)";
  // A coordinate in millionths, printed with the integer part, six digits and nine of noise.
  const auto coordinate = [&](std::int64_t millionths) {
    if (millionths < 0) {
      out += '-';
      millionths = -millionths;
    }
    out += std::to_string(millionths / 1000000);
    out += '.';
    const std::string fraction = std::to_string(1000000 + millionths % 1000000);
    out.append(fraction, 1, std::string::npos);
    corpus_detail::append_digits(out, random, 9);
  };
  const auto step = [&](std::int64_t& value, std::int64_t low, std::int64_t high) {
    value += static_cast<std::int64_t>(random.pick(20001)) - 10000;
    value = value < low ? low : value > high ? high : value;
  };
  bool first_feature = true;
  while (out.size() < target_size) {
    out += first_feature ? "" : ",";
    first_feature = false;
    out += R"({"type":"Feature","properties":{"name":"region )";
    out += std::to_string(random.pick(100000));
    out += R"("},"geometry":{"type":"Polygon","coordinates":[)";
    const std::uint32_t rings = 1 + random.pick(3);
    for (std::uint32_t ring = 0; ring < rings; ++ring) {
      out += ring == 0 ? "[" : ",[";
      std::int64_t longitude = -141000000 + std::int64_t{random.pick(89000)} * 1000;
      std::int64_t latitude = 41000000 + std::int64_t{random.pick(42000)} * 1000;
      const std::uint32_t points = 20 + random.pick(400);
      for (std::uint32_t point = 0; point < points; ++point) {
        out += point == 0 ? "[" : ",[";
        step(longitude, -141000000, -52000000);
        step(latitude, 41000000, 83000000);
        coordinate(longitude);
        out += ',';
        coordinate(latitude);
        out += ']';
      }
      out += ']';
    }
    out += "]}}";
  }
  out += "]}";
  return out;
}

// A catalog of events and performances, pretty-printed with four spaces: many small objects whose
// values are nine-digit identifiers, short names, nulls and short arrays of identifiers.
inline std::string catalog_document(std::size_t target_size, std::uint32_t seed) {
  corpus_detail::random_source random(seed);
  static constexpr std::string_view words[] = {
      "Orchestre", "Concert", "Symphonie", "Quatuor", "Récital", "Opéra", "Ballet",
      "Festival",  "Jazz",    "Soirée",    "Matinée", "Tournée", "Live",  "Philharmonie",
      "Trio",      "Sonates", "Chœur",     "Piano",   "Violon",  "Gala",  "Saison"};
  const auto name = [&](std::string& out) {
    out += '"';
    const std::uint32_t count = 1 + random.pick(4);
    for (std::uint32_t i = 0; i < count; ++i) {
      out += i == 0 ? "" : " ";
      out += words[random.pick(std::size(words))];
    }
    out += '"';
  };
  const auto identifier_array = [&](std::string& out, int depth) {
    const std::uint32_t count = random.pick(4);
    out += '[';
    for (std::uint32_t i = 0; i < count; ++i) {
      out += i == 0 ? "" : ",";
      corpus_detail::indent(out, depth + 1, 4);
      corpus_detail::append_integer(out, random, 9);
    }
    if (count > 0) {
      corpus_detail::indent(out, depth, 4);
    }
    out += ']';
  };
  std::string out = "{";
  corpus_detail::indent(out, 1, 4);
  out += "\"performances\": [";
  bool first = true;
  while (out.size() < target_size) {
    out += first ? "" : ",";
    first = false;
    corpus_detail::indent(out, 2, 4);
    out += '{';
    const auto member = [&](std::string_view key) {
      corpus_detail::indent(out, 3, 4);
      out += '"';
      out += key;
      out += "\": ";
    };
    member("eventId");
    corpus_detail::append_integer(out, random, 9);
    out += ',';
    member("id");
    corpus_detail::append_integer(out, random, 9);
    out += ',';
    member("logo");
    out += random.pick(3) == 0 ? "\"/images/UE0AAAAACEKo6QAAAAVDSVRN\"" : "null";
    out += ',';
    member("name");
    if (random.pick(2) == 0) {
      name(out);
    } else {
      out += "null";
    }
    out += ',';
    member("prices");
    out += '[';
    const std::uint32_t prices = 1 + random.pick(4);
    for (std::uint32_t i = 0; i < prices; ++i) {
      out += i == 0 ? "" : ",";
      corpus_detail::indent(out, 4, 4);
      out += "{";
      corpus_detail::indent(out, 5, 4);
      out += "\"amount\": ";
      corpus_detail::append_integer(out, random, 4 + random.pick(2));
      out += ',';
      corpus_detail::indent(out, 5, 4);
      out += "\"audienceSubCategoryId\": ";
      corpus_detail::append_integer(out, random, 9);
      out += ',';
      corpus_detail::indent(out, 5, 4);
      out += "\"seatCategoryId\": ";
      corpus_detail::append_integer(out, random, 9);
      corpus_detail::indent(out, 4, 4);
      out += '}';
    }
    corpus_detail::indent(out, 3, 4);
    out += "],";
    member("seatCategories");
    out += '[';
    const std::uint32_t categories = 1 + random.pick(3);
    for (std::uint32_t i = 0; i < categories; ++i) {
      out += i == 0 ? "" : ",";
      corpus_detail::indent(out, 4, 4);
      out += '{';
      corpus_detail::indent(out, 5, 4);
      out += "\"areas\": [";
      const std::uint32_t areas = 1 + random.pick(4);
      for (std::uint32_t j = 0; j < areas; ++j) {
        out += j == 0 ? "" : ",";
        corpus_detail::indent(out, 6, 4);
        out += '{';
        corpus_detail::indent(out, 7, 4);
        out += "\"areaId\": ";
        corpus_detail::append_integer(out, random, 9);
        out += ',';
        corpus_detail::indent(out, 7, 4);
        out += "\"blockIds\": ";
        identifier_array(out, 7);
        corpus_detail::indent(out, 6, 4);
        out += '}';
      }
      corpus_detail::indent(out, 5, 4);
      out += "],";
      corpus_detail::indent(out, 5, 4);
      out += "\"seatCategoryId\": ";
      corpus_detail::append_integer(out, random, 9);
      corpus_detail::indent(out, 4, 4);
      out += '}';
    }
    corpus_detail::indent(out, 3, 4);
    out += "],";
    member("seatMapImage");
    out += "null,";
    member("start");
    corpus_detail::append_integer(out, random, 13);
    out += ',';
    member("subTopicIds");
    identifier_array(out, 3);
    out += ',';
    member("venueCode");
    out += random.pick(2) == 0 ? "\"PLEYEL_PLEYEL\"" : "\"SALLE_GAVEAU\"";
    corpus_detail::indent(out, 2, 4);
    out += '}';
  }
  corpus_detail::indent(out, 1, 4);
  out += ']';
  corpus_detail::indent(out, 0, 4);
  out += "}";
  return out;
}

// Status records of a social network, pretty-printed with two spaces: texts of mixed Japanese,
// emoji and ASCII with \n, \" and \/ escapes, URLs with escaped slashes, and a nested user
// object with a description, counts and flags.
inline std::string social_document(std::size_t target_size, std::uint32_t seed) {
  corpus_detail::random_source random(seed);
  static constexpr std::string_view pieces[] = {
      "\xe5\x90\x8d\xe5\x89\x8d",                          // 名前
      "\xe7\xac\xac\xe4\xb8\x80\xe5\x8d\xb0\xe8\xb1\xa1",  // 第一印象
      "\xe3\x81\xaa\xe3\x82\x93\xe3\x81\x8b\xe6\x80\x96\xe3\x81\xa3\xef\xbc\x81",
      "\xe3\x82\x88\xe3\x82\x8d\xe3\x81\x97\xe3\x81\x8f\xe3\x81\xad",
      "\xf0\x9f\x98\x8a",  // an emoji, four bytes
      "\xe2\x9d\xa4\xef\xb8\x8e",
      "caf\xc3\xa9 ",
      " the quick brown fox jumps over the lazy dog ",
      "RT @someone: ",
      "\\n",
      "\\n\\n",
      "\\\"quoted\\\"",
      " http:\\/\\/t.co\\/K0aBcD1eF2 ",
      " #hashtag ",
      "\xe3\x80\x82",
      "12:34",
  };
  const auto text = [&](std::string& out, std::uint32_t pieces_count) {
    out += '"';
    for (std::uint32_t i = 0; i < pieces_count; ++i) {
      out += pieces[random.pick(std::size(pieces))];
    }
    out += '"';
  };
  std::string out = "{\n  \"statuses\": [";
  bool first = true;
  while (out.size() < target_size) {
    out += first ? "" : ",";
    first = false;
    const auto member = [&](int depth, std::string_view key) {
      corpus_detail::indent(out, depth, 2);
      out += '"';
      out += key;
      out += "\": ";
    };
    corpus_detail::indent(out, 2, 2);
    out += '{';
    member(3, "metadata");
    out +=
        "{\n        \"result_type\": \"recent\",\n        \"iso_language_code\": \"ja\"\n      },";
    member(3, "created_at");
    out += "\"Sun Aug 31 00:29:15 +0000 2014\",";
    std::string id;
    corpus_detail::append_integer(id, random, 18);
    member(3, "id");
    out += id + ',';
    member(3, "id_str");
    out += '"' + id + "\",";
    member(3, "text");
    text(out, 4 + random.pick(12));
    out += ',';
    member(3, "source");
    out +=
        R"("<a href=\"http:\/\/twitter.com\/download\/iphone\" rel=\"nofollow\">Twitter for iPhone<\/a>",)";
    member(3, "truncated");
    out += "false,";
    member(3, "in_reply_to_status_id");
    out += "null,";
    member(3, "user");
    out += '{';
    member(4, "id");
    corpus_detail::append_integer(out, random, 10);
    out += ',';
    member(4, "name");
    text(out, 1);
    out += ',';
    member(4, "screen_name");
    out += "\"user_";
    corpus_detail::append_digits(out, random, 6);
    out += "\",";
    member(4, "location");
    out += random.pick(2) == 0 ? "\"\"," : "\"\xe6\x9d\xb1\xe4\xba\xac\",";
    member(4, "description");
    text(out, 2 + random.pick(8));
    out += ',';
    member(4, "url");
    out += "null,";
    member(4, "entities");
    out += "{\n          \"description\": {\n            \"urls\": []\n          }\n        },";
    member(4, "protected");
    out += "false,";
    member(4, "followers_count");
    corpus_detail::append_integer(out, random, 1 + random.pick(5));
    out += ',';
    member(4, "friends_count");
    corpus_detail::append_integer(out, random, 1 + random.pick(4));
    out += ',';
    member(4, "verified");
    out += random.pick(8) == 0 ? "true," : "false,";
    member(4, "lang");
    out += "\"ja\"";
    corpus_detail::indent(out, 3, 2);
    out += "},";
    member(3, "geo");
    out += "null,";
    member(3, "retweet_count");
    corpus_detail::append_integer(out, random, 1 + random.pick(3));
    out += ',';
    member(3, "entities");
    out += "{";
    member(4, "hashtags");
    out += "[],";
    member(4, "user_mentions");
    out += '[';
    const std::uint32_t mentions = random.pick(3);
    for (std::uint32_t i = 0; i < mentions; ++i) {
      out += i == 0 ? "{" : ", {";
      member(5, "screen_name");
      out += "\"someone\", \"indices\": [0, ";
      corpus_detail::append_integer(out, random, 1 + random.pick(2));
      out += "]}";
    }
    out += "]";
    corpus_detail::indent(out, 3, 2);
    out += "},";
    member(3, "favorited");
    out += "false,";
    member(3, "lang");
    out += "\"ja\"";
    corpus_detail::indent(out, 2, 2);
    out += '}';
  }
  out += "\n  ]\n}\n";
  return out;
}

// Status records as a social network's search answer has them, pretty-printed with two spaces,
// in the proportions of a real one: about 15% of the bytes non-ASCII, nearly all of them in
// three-byte sequences (Japanese text, whose words come one to six characters at a time between
// ASCII punctuation, blanks, mentions and URLs), and a quarter of the bytes indentation, for
// half of the statuses quote a retweeted status one level deeper, each with its user and its
// entities.
inline std::string social_text_document(std::size_t target_size, std::uint32_t seed) {
  corpus_detail::random_source random(seed);
  // Japanese words of one to six characters, each three bytes.
  static constexpr std::string_view words[] = {
      "\xe3\x81\xaf",                                                  // は
      "\xe3\x81\xae",                                                  // の
      "\xe3\x81\xa7\xe3\x81\x99",                                      // です
      "\xe4\xbb\x8a\xe6\x97\xa5",                                      // 今日
      "\xe6\x9d\xb1\xe4\xba\xac",                                      // 東京
      "\xe5\x86\x99\xe7\x9c\x9f",                                      // 写真
      "\xe3\x82\x88\xe3\x82\x8d\xe3\x81\x97\xe3\x81\x8f",              // よろしく
      "\xe3\x81\x82\xe3\x82\x8a\xe3\x81\x8c\xe3\x81\xa8\xe3\x81\x86",  // ありがとう
      "\xe7\xac\xac\xe4\xb8\x80\xe5\x8d\xb0\xe8\xb1\xa1",              // 第一印象
      "\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xad\xe3\x83\xbc",              // フォロー
      "\xe3\x82\xa2\xe3\x83\x8b\xe3\x83\xa1\xe5\xa5\xbd\xe3\x81\x8d\xe3\x81\xa8",
      "\xe3\x80\x82",  // 。
      "\xe3\x80\x81",  // 、
      "\xef\xbc\x81",  // ！
  };
  // What comes between the words: mostly a blank or nothing, sometimes ASCII of a tweet.
  static constexpr std::string_view between[] = {"",
                                                 "",
                                                 "",
                                                 " ",
                                                 " ",
                                                 "\\n",
                                                 "RT @user_42: ",
                                                 " #anime ",
                                                 " http:\\/\\/t.co\\/AbC12dEf ",
                                                 "(^^)",
                                                 "2014",
                                                 "\xf0\x9f\x98\x8a",
                                                 "\xc2\xb7"};
  const auto text = [&](std::string& out, std::uint32_t words_count) {
    out += '"';
    for (std::uint32_t i = 0; i < words_count; ++i) {
      out += words[random.pick(std::size(words))];
      out += between[random.pick(std::size(between))];
    }
    out += '"';
  };
  std::string out = "{\n  \"statuses\": [";
  const auto member = [&](int depth, std::string_view key) {
    corpus_detail::indent(out, depth, 2);
    out += '"';
    out += key;
    out += "\": ";
  };
  const auto user = [&](int depth) {
    out += '{';
    member(depth + 1, "id");
    corpus_detail::append_integer(out, random, 10);
    out += ',';
    member(depth + 1, "name");
    text(out, 1 + random.pick(2));
    out += ',';
    member(depth + 1, "screen_name");
    out += "\"user_";
    corpus_detail::append_digits(out, random, 6);
    out += "\",";
    member(depth + 1, "location");
    out += random.pick(2) == 0 ? "\"\"," : "\"\xe6\x9d\xb1\xe4\xba\xac\",";
    member(depth + 1, "description");
    text(out, 4 + random.pick(12));
    out += ',';
    member(depth + 1, "url");
    out += "null,";
    member(depth + 1, "entities");
    out += '{';
    member(depth + 2, "description");
    out += '{';
    member(depth + 3, "urls");
    out += "[]";
    corpus_detail::indent(out, depth + 2, 2);
    out += '}';
    corpus_detail::indent(out, depth + 1, 2);
    out += "},";
    member(depth + 1, "protected");
    out += "false,";
    member(depth + 1, "followers_count");
    corpus_detail::append_integer(out, random, 1 + random.pick(5));
    out += ',';
    member(depth + 1, "friends_count");
    corpus_detail::append_integer(out, random, 1 + random.pick(4));
    out += ',';
    member(depth + 1, "created_at");
    out += "\"Sun Aug 31 00:29:15 +0000 2014\",";
    member(depth + 1, "verified");
    out += random.pick(8) == 0 ? "true," : "false,";
    member(depth + 1, "lang");
    out += "\"ja\"";
    corpus_detail::indent(out, depth, 2);
    out += '}';
  };
  const auto status = [&](int depth, bool retweet, const auto& self) -> void {
    out += '{';
    member(depth + 1, "metadata");
    out += '{';
    member(depth + 2, "result_type");
    out += "\"recent\",";
    member(depth + 2, "iso_language_code");
    out += "\"ja\"";
    corpus_detail::indent(out, depth + 1, 2);
    out += "},";
    member(depth + 1, "created_at");
    out += "\"Sun Aug 31 00:29:15 +0000 2014\",";
    std::string id;
    corpus_detail::append_integer(id, random, 18);
    member(depth + 1, "id");
    out += id + ',';
    member(depth + 1, "id_str");
    out += '"' + id + "\",";
    member(depth + 1, "text");
    text(out, 8 + random.pick(22));
    out += ',';
    member(depth + 1, "source");
    out +=
        R"("<a href=\"http:\/\/twitter.com\/download\/iphone\" rel=\"nofollow\">Twitter for iPhone<\/a>",)";
    member(depth + 1, "truncated");
    out += "false,";
    member(depth + 1, "in_reply_to_status_id");
    out += "null,";
    member(depth + 1, "user");
    user(depth + 1);
    out += ',';
    member(depth + 1, "geo");
    out += "null,";
    if (retweet) {
      member(depth + 1, "retweeted_status");
      self(depth + 1, false, self);
      out += ',';
    }
    member(depth + 1, "retweet_count");
    corpus_detail::append_integer(out, random, 1 + random.pick(3));
    out += ',';
    member(depth + 1, "entities");
    out += '{';
    member(depth + 2, "hashtags");
    out += "[],";
    member(depth + 2, "user_mentions");
    out += '[';
    const std::uint32_t mentions = random.pick(3);
    for (std::uint32_t i = 0; i < mentions; ++i) {
      out += i == 0 ? "" : ",";
      corpus_detail::indent(out, depth + 3, 2);
      out += '{';
      member(depth + 4, "screen_name");
      out += "\"user_42\",";
      member(depth + 4, "indices");
      out += "[0, ";
      corpus_detail::append_integer(out, random, 1 + random.pick(2));
      out += ']';
      corpus_detail::indent(out, depth + 3, 2);
      out += '}';
    }
    if (mentions > 0) {
      corpus_detail::indent(out, depth + 2, 2);
    }
    out += ']';
    corpus_detail::indent(out, depth + 1, 2);
    out += "},";
    member(depth + 1, "favorited");
    out += "false,";
    member(depth + 1, "lang");
    out += "\"ja\"";
    corpus_detail::indent(out, depth, 2);
    out += '}';
  };
  bool first = true;
  while (out.size() < target_size) {
    out += first ? "" : ",";
    first = false;
    corpus_detail::indent(out, 2, 2);
    status(2, random.pick(2) == 0, status);
  }
  out += "\n  ]\n}\n";
  return out;
}

// The documents of the JSON rows, each made once: the mixed document of every construct, and
// the four characters above at 1 to 2 MB.
struct json_corpus_entry {
  std::string name;
  std::string text;
};

inline const std::vector<json_corpus_entry>& json_corpus() {
  static const std::vector<json_corpus_entry> all = [] {
    std::vector<json_corpus_entry> made;
    made.push_back({"mixed", json_benchmark_document()});
    made.push_back({"coordinates", coordinates_document(std::size_t{2} << 20, 20261222)});
    made.push_back({"catalog", catalog_document(std::size_t{3} << 19, 20261223)});
    made.push_back({"social", social_document(std::size_t{3} << 19, 20261224)});
    made.push_back({"social_text", social_text_document(std::size_t{3} << 19, 20261225)});
    return made;
  }();
  return all;
}

}  // namespace peg_trees::bench
