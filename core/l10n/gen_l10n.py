#!/usr/bin/env python3
"""Builds the typed message catalogue from the message sources.

Sources live in one folder, one file per language, app_<lang>.json:
  app_en.json  the template: every key in display order, each an object with
               "text", optional "params" ([{"name", "type": int|String|Object,
               "about"}]), "context" (where the text is shown) and optional
               constraints that bind every language ("sameInAllLanguages",
               "sameTextAs", "mustContain", "mustStartWith").
  app_xx.json  a flat object: key -> text, in the template's order.

Texts use {0} {1} {2} for parameter places; a language may reorder them.
Every refusal names the file's language and the key. Standard library only,
so that it runs wherever the build runs.
"""
import argparse
import json
import os
import re
import sys
import unicodedata

CXX_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr
constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float for
friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union
unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())
# Members the generated classes have besides the keys.
RESERVED = {"of", "localeName", "localizations", "staticMetaObject", "metaObject",
            "objectName", "parent", "children", "deleteLater", "destroyed",
            "objectNameChanged", "connect", "disconnect", "tr", "event", "property",
            "setProperty", "inherits", "blockSignals", "signalsBlocked", "thread",
            "moveToThread", "startTimer", "killTimer", "findChild", "findChildren",
            "setParent", "installEventFilter", "removeEventFilter", "eventFilter",
            "dumpObjectTree", "dumpObjectInfo", "sender", "receivers", "isSignalConnected",
            "isWidgetType", "isWindowType", "isQuickItemType", "setObjectName",
            "dynamicPropertyNames", "bindableObjectName", "toString"}
PARAM_TYPES = ("int", "String", "Object")
# Key-hint symbols whose count must match English in every language.
HINT_SYMBOLS = "\u2190\u2191\u2192\u2193\u21e7\u2713\u2715\u2605\u23fa\U0001f5d1\U0001f4e7\u2022"
FOREIGN_DIGITS = re.compile("[\u0660-\u0669\u06f0-\u06f9\u0966-\u096f\uff10-\uff19]")
BAD_CONTROLS = re.compile("[\x00-\x09\x0b-\x1f\x7f\u200e\u200f\u202a-\u202e\u2066-\u2069]")
PLACE = re.compile(r"\{(\d)\}")
# Reviewed: these set full-width brackets and colons, which take no spaces around them.
EDGE_SPACES_REVIEWED = {("ja", "alreadyExistedSuffix"), ("ko", "alreadyExistedSuffix"),
                        ("zh", "alreadyExistedSuffix"), ("zh", "upNext"),
                        ("ja", "importPrefsSkippedSuffix"), ("ko", "importPrefsSkippedSuffix"),
                        ("zh", "importPrefsSkippedSuffix")}
KEY_NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")


class Refusal(Exception):
    pass


def member_name(key):
    """One fixed rule for keys that are C++ keywords: append an underscore."""
    return key + "_" if key in CXX_KEYWORDS else key


def load_json(path, lang, errors):
    def no_duplicates(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                errors.append(f"[{lang}] {k}: key appears twice in {os.path.basename(path)}")
            seen[k] = v
        return seen
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, ValueError) as e:
        raise Refusal(f"[{lang}] cannot read {path}: {e}")


def places_of(text):
    """Parameter places in order, or None with the reason when a brace is stray."""
    found = PLACE.findall(text)
    rest = PLACE.sub("", text)
    if "{" in rest or "}" in rest:
        return None
    return [int(p) for p in found]


def describe(places):
    return ", ".join("{%d}" % p for p in sorted(places)) or "none"


def check_text(lang, key, text, en, errors, warnings):
    if not isinstance(text, str):
        errors.append(f"[{lang}] {key}: text must be a string")
        return
    if text.strip() == "":
        errors.append(f"[{lang}] {key}: text is empty")
        return
    if not unicodedata.is_normalized("NFC", text):
        errors.append(f"[{lang}] {key}: text is not in Unicode NFC form")
    if BAD_CONTROLS.search(text):
        errors.append(f"[{lang}] {key}: text holds a control or direction character")
    if FOREIGN_DIGITS.search(text):
        errors.append(f"[{lang}] {key}: numbers must use the digits 0 to 9")
    places = places_of(text)
    if places is None:
        errors.append(f"[{lang}] {key}: stray brace; only {{0}}, {{1}} and {{2}} may appear")
    elif en is not None:
        want = list(range(len(en.get("params", []))))
        if sorted(places) != want:
            missing = sorted(set(want) - set(places))
            extra = sorted(set(places) - set(want))
            twice = sorted({p for p in places if places.count(p) > 1})
            parts = []
            if missing:
                parts.append("missing " + describe(missing))
            if extra:
                parts.append("unknown " + describe(extra))
            if twice:
                parts.append("repeated " + describe(twice))
            errors.append(f"[{lang}] {key}: parameter places differ from English ({describe(want)}): "
                          + "; ".join(parts))
    if en is None:
        return
    en_text = en["text"]
    if text.count("\n") != en_text.count("\n"):
        errors.append(f"[{lang}] {key}: {text.count(chr(10))} line breaks, English has {en_text.count(chr(10))}")
    for sym in HINT_SYMBOLS:
        if text.count(sym) != en_text.count(sym):
            errors.append(f"[{lang}] {key}: key-hint symbol U+{ord(sym):04X} appears "
                          f"{text.count(sym)} times, English has {en_text.count(sym)}")
    if en.get("sameInAllLanguages") and text != en_text:
        errors.append(f"[{lang}] {key}: must read {json.dumps(en_text, ensure_ascii=False)} in every language")
    if "mustContain" in en and en["mustContain"] not in text:
        errors.append(f"[{lang}] {key}: must contain {json.dumps(en['mustContain'], ensure_ascii=False)}")
    if "mustStartWith" in en and not text.startswith(en["mustStartWith"]):
        errors.append(f"[{lang}] {key}: must start with {json.dumps(en['mustStartWith'], ensure_ascii=False)}")
    lead = len(text) - len(text.lstrip(" "))
    trail = len(text) - len(text.rstrip(" "))
    en_lead = len(en_text) - len(en_text.lstrip(" "))
    en_trail = len(en_text) - len(en_text.rstrip(" "))
    if (lead, trail) != (en_lead, en_trail) and (lang, key) not in EDGE_SPACES_REVIEWED:
        warnings.append(f"[{lang}] {key}: leading/trailing spaces differ from English")


def check_template(en, errors):
    for key, e in en.items():
        if not KEY_NAME.match(key):
            errors.append(f"[en] {key}: a key is a lower camel case name")
            continue
        if key in RESERVED or member_name(key) in RESERVED:
            errors.append(f"[en] {key}: clashes with a member of the generated classes")
        if not isinstance(e, dict) or not isinstance(e.get("text"), str):
            errors.append(f"[en] {key}: the template entry needs a \"text\"")
            continue
        params = e.get("params", [])
        if not isinstance(params, list) or len(params) > 3:
            errors.append(f"[en] {key}: \"params\" is a list of at most three parameters")
            continue
        names = []
        for p in params:
            if not isinstance(p, dict) or p.get("type") not in PARAM_TYPES \
                    or not KEY_NAME.match(str(p.get("name", ""))):
                errors.append(f"[en] {key}: each parameter needs a \"name\" and a \"type\" "
                              f"of int, String or Object")
                break
            if p["name"] in CXX_KEYWORDS or p["name"] in ("detail", "l_", "table_"):
                errors.append(f"[en] {key}: parameter name {p['name']} is reserved")
            names.append(p["name"])
        if len(set(names)) != len(names):
            errors.append(f"[en] {key}: parameter names repeat")
        places = places_of(e["text"])
        if places is not None and sorted(places) != list(range(len(params))):
            errors.append(f"[en] {key}: the text must use each of {describe(range(len(params)))} exactly once")
        same = e.get("sameTextAs")
        if same is not None and same not in en:
            errors.append(f"[en] {key}: \"sameTextAs\" names the unknown key {same}")


def cxx_string(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")
        elif 0x20 <= c < 0x7f:
            out.append(ch)
        elif c <= 0xFFFF:
            out.append("\\u%04X" % c)
        else:
            out.append("\\U%08X" % c)
    return 'u"' + "".join(out) + '"'


def utf16_len(text):
    return len(text.encode("utf-16-le")) // 2


CXX_PARAM = {"int": "qint64 {n}", "String": "const QString& {n}", "Object": "const L10nArg& {n}"}
QML_PARAM = {"int": "qint64 {n}", "String": "const QString& {n}", "Object": "const QVariant& {n}"}
ARG_EXPR = {"int": "QString::number({n})", "String": "{n}", "Object": "{n}.text()"}
QML_ARG = {"int": "{n}", "String": "{n}", "Object": "L10nArg({n})"}
HEADER_NOTE = "// Generated from core/l10n/messages by core/l10n/gen_l10n.py. Do not edit.\n"


def signature(params, table):
    return ", ".join(table[p["type"]].format(n=p["name"]) for p in params)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def class_suffix(lang):
    return lang[0].upper() + lang[1:]


def emit(out, en, tables, languages):
    keys = list(en)
    h = [HEADER_NOTE, "#pragma once\n\n#include <QString>\n\n#include \"core/l10n/l10n_arg.h\"\n\n",
         "class QObject;\n\nnamespace oskelu::l10n {\n\nclass AppLocalizationsDelegate;\n\n"
         "namespace detail {\nstruct Table;\n}\n\n",
         "// The message catalogue of one language. Stateless; every table answers every key.\n",
         "class AppLocalizations {\n public:\n  virtual ~AppLocalizations() = default;\n\n",
         "  // The shell's table for a view object living in the application's QML engine.\n",
         "  // Throws std::logic_error for an object outside the shell.\n",
         "  static const AppLocalizations& of(const QObject* context);\n\n",
         "  // How the shell loads a table for a locale.\n",
         "  static const AppLocalizationsDelegate delegate;\n\n",
         "  // The table's language code, such as \"pt\".\n  QString localeName() const;\n\n"]
    for key in keys:
        e = en[key]
        doc = e["text"].replace("\\", "\\\\").replace("\n", "\\n")
        h.append(f"  // {doc}\n")
        h.append(f"  QString {member_name(key)}({signature(e.get('params', []), CXX_PARAM)}) const;\n")
    h.append("\n protected:\n  explicit AppLocalizations(const detail::Table& table) : table_(&table) {}\n\n"
             " private:\n  const detail::Table* table_;\n};\n\n")
    for lang in languages:
        h.append(f"class AppLocalizations{class_suffix(lang)} final : public AppLocalizations {{\n"
                 f" public:\n  AppLocalizations{class_suffix(lang)}();\n}};\n\n")
    h.append(f"inline constexpr int kMessageKeyCount = {len(keys)};\n\n}}  // namespace oskelu::l10n\n")
    write_if_changed(os.path.join(out, "app_localizations.h"), "".join(h))

    c = [HEADER_NOTE, "#include \"core/l10n/app_localizations.h\"\n\n#include <initializer_list>\n\n",
         "#include \"core/l10n/l10n_data.h\"\n#include \"core/l10n/l10n_registry.h\"\n\n",
         "namespace oskelu::l10n {\n\nnamespace {\n\n"]
    for lang in languages:
        c.append(f"constexpr detail::Text k{class_suffix(lang)}[] = {{\n")
        for key in keys:
            t = tables[lang][key]
            c.append(f"    {{{cxx_string(t)}, {utf16_len(t)}}},\n")
        c.append("};\n\n")
    for lang in languages:
        c.append(f"constexpr detail::Table kTable{class_suffix(lang)}{{\"{lang}\", k{class_suffix(lang)}}};\n")
    c.append("\n}  // namespace\n\n")
    c.append("QString AppLocalizations::localeName() const { return QString::fromLatin1(table_->code); }\n\n")
    for i, key in enumerate(keys):
        e = en[key]
        params = e.get("params", [])
        sig = signature(params, CXX_PARAM)
        if params:
            args = ", ".join(ARG_EXPR[p["type"]].format(n=p["name"]) for p in params)
            body = f"return detail::format(table_->texts[{i}], {{{args}}});"
        else:
            body = f"return detail::plain(table_->texts[{i}]);"
        c.append(f"QString AppLocalizations::{member_name(key)}({sig}) const {{ {body} }}\n")
    c.append("\n")
    for lang in languages:
        s = class_suffix(lang)
        c.append(f"AppLocalizations{s}::AppLocalizations{s}() : AppLocalizations(kTable{s}) {{}}\n")
    c.append("\nnamespace detail {\n\n")
    c.append("const Table* tableForLanguage(QStringView code) {\n")
    for lang in languages:
        c.append(f"  if (code == u\"{lang}\") return &kTable{class_suffix(lang)};\n")
    c.append("  return nullptr;\n}\n\n")
    c.append("std::unique_ptr<AppLocalizations> newLocalizations(QStringView code) {\n")
    for lang in languages:
        c.append(f"  if (code == u\"{lang}\") return std::make_unique<AppLocalizations{class_suffix(lang)}>();\n")
    c.append("  return nullptr;\n}\n\n")
    c.append("const std::vector<KeyInfo>& keyInfos() {\n  static const std::vector<KeyInfo> infos{\n")
    for key in keys:
        types = "".join(p["type"][0] for p in en[key].get("params", []))
        c.append(f"      {{\"{key}\", \"{member_name(key)}\", \"{types}\"}},\n")
    c.append("  };\n  return infos;\n}\n\n")
    c.append("QString invoke(const AppLocalizations& l, int key, const std::vector<L10nArg>& a) {\n"
             "  switch (key) {\n")
    for i, key in enumerate(keys):
        params = en[key].get("params", [])
        conv = {"int": "a.at({j}).integer()", "String": "a.at({j}).text()", "Object": "a.at({j})"}
        args = ", ".join(conv[p["type"]].format(j=j) for j, p in enumerate(params))
        c.append(f"    case {i}: return l.{member_name(key)}({args});\n")
    c.append("    default: return {};\n  }\n}\n\n}  // namespace detail\n\n}  // namespace oskelu::l10n\n")
    write_if_changed(os.path.join(out, "app_localizations.cpp"), "".join(c))

    r = [HEADER_NOTE, "#pragma once\n\n#include <memory>\n#include <vector>\n\n#include <QStringView>\n\n",
         "#include \"core/l10n/app_localizations.h\"\n\n",
         "namespace oskelu::l10n::detail {\n\nstruct Table;\n\n",
         "struct KeyInfo {\n  const char* key;\n  const char* member;\n",
         "  const char* types;  // one letter per parameter: i(nt), S(tring), O(bject)\n};\n\n",
         "// The language table with this exact code, or nullptr.\n",
         "const Table* tableForLanguage(QStringView code);\n",
         "std::unique_ptr<AppLocalizations> newLocalizations(QStringView code);\n",
         "// Every key in template order; for tests that walk all keys of all tables.\n",
         "const std::vector<KeyInfo>& keyInfos();\n",
         "QString invoke(const AppLocalizations& l, int key, const std::vector<L10nArg>& args);\n\n",
         "}  // namespace oskelu::l10n::detail\n"]
    write_if_changed(os.path.join(out, "l10n_registry.h"), "".join(r))

    q = [HEADER_NOTE, "#pragma once\n\n#include <memory>\n\n#include <QObject>\n#include <QString>\n#include <QVariant>\n\n",
         "#include \"core/l10n/app_localizations.h\"\n\nnamespace oskelu::l10n {\n\n",
         "// One language's texts for QML: a constant property per plain key, an\n",
         "// invokable per parameterised key. The shell swaps whole tables, so a\n",
         "// binding re-evaluates once per language change.\n",
         "class L10nTable : public QObject {\n  Q_OBJECT\n"]
    for key in keys:
        if not en[key].get("params"):
            m = member_name(key)
            q.append(f"  Q_PROPERTY(QString {m} READ {m} CONSTANT)\n")
    q.append("\n public:\n  explicit L10nTable(std::unique_ptr<AppLocalizations> l, QObject* parent = nullptr);\n"
             "  ~L10nTable() override;\n  const AppLocalizations& localizations() const { return *l_; }\n\n")
    for key in keys:
        e = en[key]
        params = e.get("params", [])
        m = member_name(key)
        if params:
            q.append(f"  Q_INVOKABLE QString {m}({signature(params, QML_PARAM)}) const;\n")
        else:
            q.append(f"  QString {m}() const {{ return l_->{m}(); }}\n")
    q.append("\n private:\n  std::unique_ptr<AppLocalizations> l_;\n};\n\n}  // namespace oskelu::l10n\n")
    write_if_changed(os.path.join(out, "l10n_table.h"), "".join(q))

    qc = [HEADER_NOTE, "#include \"core/l10n/l10n_table.h\"\n\nnamespace oskelu::l10n {\n\n",
          "L10nTable::L10nTable(std::unique_ptr<AppLocalizations> l, QObject* parent)\n"
          "    : QObject(parent), l_(std::move(l)) {}\n\nL10nTable::~L10nTable() = default;\n\n"]
    for key in keys:
        params = en[key].get("params", [])
        if params:
            m = member_name(key)
            args = ", ".join(QML_ARG[p["type"]].format(n=p["name"]) for p in params)
            qc.append(f"QString L10nTable::{m}({signature(params, QML_PARAM)}) const {{ return l_->{m}({args}); }}\n")
    qc.append("\n}  // namespace oskelu::l10n\n")
    write_if_changed(os.path.join(out, "l10n_table.cpp"), "".join(qc))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--messages", required=True, help="folder of app_<lang>.json files")
    ap.add_argument("--languages", required=True, help="comma-separated language codes; en is the template")
    ap.add_argument("--out", help="folder for the generated sources; omit to check only")
    ap.add_argument("--strict", action="store_true", help="a text missing from any language is an error")
    ap.add_argument("--expect-keys", type=int, help="refuse unless the template has this many keys")
    args = ap.parse_args(argv)
    languages = [l for l in args.languages.split(",") if l]
    errors, warnings = [], []
    try:
        if "en" not in languages:
            raise Refusal("[en] the English template must be among the languages")
        en = load_json(os.path.join(args.messages, "app_en.json"), "en", errors)
        if not isinstance(en, dict) or not en:
            raise Refusal("[en] app_en.json must be a non-empty object of keys")
        check_template(en, errors)
        for key, e in en.items():
            if isinstance(e, dict) and isinstance(e.get("text"), str):
                check_text("en", key, e["text"], None, errors, warnings)
        if args.expect_keys is not None and len(en) != args.expect_keys:
            errors.append(f"[en] the template has {len(en)} keys, expected {args.expect_keys}")
        if errors:
            raise Refusal()
        tables = {"en": {k: e["text"] for k, e in en.items()}}
        missing_total = 0
        for lang in languages:
            if lang == "en":
                continue
            path = os.path.join(args.messages, f"app_{lang}.json")
            if not os.path.exists(path):
                data = {}
                if args.strict:
                    errors.append(f"[{lang}] file app_{lang}.json is missing")
            else:
                data = load_json(path, lang, errors)
                if not isinstance(data, dict):
                    raise Refusal(f"[{lang}] app_{lang}.json must be an object of key -> text")
            for key in data:
                if key not in en:
                    errors.append(f"[{lang}] {key}: key is not in the English template")
            table = {}
            for key, e in en.items():
                if key in data:
                    check_text(lang, key, data[key], e, errors, warnings)
                    table[key] = data[key]
                else:
                    missing_total += 1
                    if args.strict:
                        errors.append(f"[{lang}] {key}: key is missing")
                    table[key] = e["text"]
            for key, e in en.items():
                other = e.get("sameTextAs")
                if other and key in data and other in data and data[key] != data[other]:
                    errors.append(f"[{lang}] {key}: must have the same text as {other}")
            tables[lang] = table
        if errors:
            raise Refusal()
    except Refusal as r:
        for e in errors + ([str(r)] if str(r) else []):
            print(f"gen_l10n: error: {e}", file=sys.stderr)
        return 1
    for w in warnings:
        print(f"gen_l10n: warning: {w}", file=sys.stderr)
    plain = sum(1 for e in en.values() if not e.get("params"))
    print(f"gen_l10n: {len(en)} keys ({plain} plain, {len(en) - plain} parameterised), "
          f"{len(languages)} languages")
    if missing_total:
        print(f"gen_l10n: warning: {missing_total} texts missing; English stands in until they are "
              f"written (OSKELU_L10N_STRICT=ON refuses this)")
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        emit(args.out, en, tables, languages)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
