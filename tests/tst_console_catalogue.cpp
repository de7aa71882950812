// The console's catalogues (console/translations/zrun_<language>.ts) against the module: every
// text a window asks for has its answer, a catalogue holds no text that no window asks for, and
// the compiled catalogue answers exactly what its Linguist file says.
//
// The texts the module asks for are read from the sources (src/ and console/): the literal keys
// of every TranslateText call (and of the console's own Tr calls), the keys of the calls that build their key
// listed below by hand, and what the translated windows and the description routines ask for when they run.
#include "comm/store/blelement.h"
#include "forms/suspectsform/itemdescription.h"
#include "hostobjects.h"
#include "service/quarantinestore.h"
#include "support/historyfixture.h"
#include "support/recordingtranslator.h"

#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <optional>
#include <vector>

namespace {

// Joins the build-time source directory, a string literal pasted in front, with a relative path.
// Passing an empty path gives the bare prefix with its trailing slash, and ScanSources uses its
// length to cut each found file down to its relative name.
QString SourcePath(const QString& relative) {
    return QStringLiteral(ZRUN_SOURCE_DIR "/") + relative;
}

// The item types the console's service reports; the history window asks for "TYPE_<code>".
const QStringList kItemTypeKeys{"TYPE_201", "TYPE_202", "TYPE_203", "TYPE_204", "TYPE_205", "TYPE_206"};

// TranslateText calls whose key is not a literal of the call, with the keys each can ask for:
// literals written elsewhere in the same file, or keys built at run time. No keys: the harvest
// below runs that call for every value it can take.
struct IndirectCall {
    // The file's path relative to the source directory; it is compared, joined with ": " and the
    // argument, against the entries ScanFile records in Scan::indirect.
    const char* file;
    // This is compared with Written(), which joins the token texts with nothing between them, so
    // it must be spelled with every space removed.
    const char* argument; // as written, without white space
    // Keys this call can ask for; initTestCase adds them to the asked set. An empty list means the
    // harvest reaches this call's keys by running the code.
    QStringList keys;
    // Marks keys that are built at run time, so theSourcesAreReadWhole does not require them to
    // appear as literals in the file.
    bool built = false;
};
const std::vector<IndirectCall>& IndirectCalls() {
    // Built once on first use; both initTestCase and theSourcesAreReadWhole read the same list.
    static const std::vector<IndirectCall> calls{
        {"src/forms/suspectsform/itemdescription.cpp",
         "QString::fromUtf8(TextsOfType(element.itemType).description)",
         {}},
        {"src/forms/suspectsform/itemdescription.cpp",
         "QString::fromUtf8(TextsOfType(element.itemType).reason)",
         {}},
        {"src/forms/historysuspectsform/historysuspectsform.cpp", "QString::fromUtf16(h)", {}},
        {"src/forms/historysuspectsform/historywording.cpp",
         "QStringLiteral(\"TYPE_\")+QString::number(itemType)", kItemTypeKeys, true},
        // The console's status line and store errors, handed to the service and the store.
        {"console/consoleform.cpp", "key", {}},
        {"src/forms/historysuspectsform/historywording.cpp",
         "format",
         {"%s eliminado/a:", "%s neutralizado/a:"}},
    };
    return calls;
}

// The windows that translate their controls with TranslateForm; the harvest builds each.
const QStringList kTranslatedWindows{"src/forms/historysuspectsform/historysuspectsform.cpp",
                                     "src/forms/suspectsform/suspectsform.cpp"};

// --- Reading the sources -----------------------------------------------------------------

struct Token {
    // Other covers numbers, punctuation, "::" and character literals; only Identifier and Literal
    // tokens are looked at as names or keys.
    enum Kind { Identifier, Literal, Other } kind = Other;
    // The source spelling, which Written() joins to rebuild an argument without white space.
    QString text;  // as written
    // Set only for Literal tokens: the decoded content, with escapes resolved, or the verbatim
    // body of a raw literal.
    QString value; // a literal's text
    // The line the token starts on, used in problem messages; for a multi-line literal this is its
    // first line.
    int line = 0;
};

bool IsIdentifierChar(QChar c) {
    // Uses Unicode letter and digit classes, so non-ASCII letters also continue an identifier.
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Decodes the escape after a backslash at `i` onto `value`; returns the index after it.
qsizetype DecodeEscape(const QString& code, qsizetype i, QString& value) {
    // Escapes that stand for one fixed control character; everything else is either numeric or
    // stands for itself.
    static const QHash<QChar, QChar> simple{{u'n', u'\n'},    {u'r', u'\r'},    {u't', u'\t'},
                                            {u'a', QChar(7)}, {u'b', QChar(8)}, {u'f', QChar(12)},
                                            {u'v', QChar(11)}};
    // The character right after the backslash, which decides the escape kind.
    const QChar e = code.at(i);
    if (const auto it = simple.constFind(e); it != simple.constEnd()) {
        value += *it;
        return i + 1;
    }
    // A numeric escape: \x.., \u...., \U........ or up to three octal digits, as one code point.
    int base = 16, most = 8;
    qsizetype from = i + 1;
    if (e == u'u') {
        most = 4;
    } else if (e >= u'0' && e <= u'7') {
        base = 8;
        most = 3;
        // Octal digits start at the escape character itself, since there is no letter before them.
        // For example, \101 reads the digits 1, 0 and 1.
        from = i;
    } else if (e != u'x' && e != u'U') {
        // Any other escaped character is taken literally, with no letter consumed beyond it.
        value += e; // \" \' \\ \?
        return i + 1;
    }
    qsizetype end = from;
    bool digit = true;
    // Reads up to `most` characters, stopping at the first one that is not a digit in `base`. So
    // in \x41g the g ends the number after two digits.
    while (end < code.size() && end - from < most) {
        code.mid(end, 1).toUInt(&digit, base);
        if (!digit)
            break;
        ++end;
    }
    const char32_t point = code.mid(from, end - from).toUInt(nullptr, base);
    // The digits are emitted as a single code point, so a \U escape beyond the BMP becomes a
    // surrogate pair in the QString.
    value += QString::fromUcs4(&point, 1);
    return end;
}

// The tokens of a C++ file: comments dropped, literals decoded. Problems go to `problems`.
std::vector<Token> Tokens(const QString& code, const QString& file, QStringList& problems) {
    // Tokens are collected in source order; ScanFile relies on adjacency both for joining literals
    // and for spotting calls.
    std::vector<Token> tokens;
    const qsizetype n = code.size();
    int line = 1;
    // Returns a null QChar past the end, so one-character lookahead needs no bounds check of its
    // own.
    auto at = [&](qsizetype i) { return i < n ? code.at(i) : QChar(); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
            // Stops on the newline without consuming it, so the next turn of the loop counts that
            // line.
            while (i < n && code.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            // An unclosed block comment runs to the end of the file.
            const qsizetype end = code.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            // The newlines inside the comment are added so that later tokens keep their correct
            // line numbers.
            line += int(QStringView(code).mid(i, stop - i).count(QLatin1Char('\n')));
            i = stop;
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            // Numbers, with digit separators and exponents.
            const qsizetype start = i;
            while (i < n && (IsIdentifierChar(code.at(i)) || code.at(i) == QLatin1Char('.') ||
                             code.at(i) == QLatin1Char('\''))) {
                const QChar d = code.at(i++);
                // A sign right after an exponent marker belongs to the number, so 1e-5 stays one
                // token instead of splitting at the minus.
                if ((d == QLatin1Char('e') || d == QLatin1Char('E') || d == QLatin1Char('p') ||
                     d == QLatin1Char('P')) &&
                    (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-')))
                    ++i;
            }
            tokens.push_back({Token::Other, code.mid(start, i - start), {}, line});
        } else if (IsIdentifierChar(c) || c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype start = i;
            // The word is empty when the character is itself a quote, which the "" entry in
            // prefixes treats as an unprefixed literal.
            while (i < n && IsIdentifierChar(code.at(i)))
                ++i;
            const QString word = code.mid(start, i - start);
            const QChar quote = at(i);
            static const QStringList prefixes{"", "u", "U", "L", "u8"};
            // A raw literal is an R following an allowed prefix or nothing, for example R, uR or
            // u8R.
            const bool raw = word.endsWith(QLatin1Char('R')) && prefixes.contains(word.chopped(1));
            // A word not directly followed by a quote, or one that is not a literal prefix, is an
            // ordinary identifier.
            if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) ||
                (!raw && !prefixes.contains(word))) {
                tokens.push_back({Token::Identifier, word, {}, line});
                continue;
            }
            // The token takes the line it starts on, even when the literal spans several lines.
            const int startLine = line;
            QString value;
            if (raw && quote == QLatin1Char('"')) {
                // The delimiter lies between the quote and the first '('. For R"x(...)x" the
                // closing sequence is )x".
                const qsizetype open = code.indexOf(QLatin1Char('('), i + 1);
                const QString closing = QLatin1Char(')') + code.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const qsizetype end = code.indexOf(closing, open + 1);
                // A raw literal with no end stops the whole file's scan, and only the tokens read
                // so far are returned.
                if (open < 0 || end < 0) {
                    problems << QStringLiteral("%1:%2: a raw literal without its end").arg(file).arg(line);
                    return tokens;
                }
                // A raw literal's body is kept verbatim; no escapes are decoded.
                value = code.mid(open + 1, end - open - 1);
                i = end + closing.size();
            } else {
                // An ordinary literal, with C++'s escapes.
                ++i;
                // An ordinary literal cannot cross a newline, so an unclosed one ends at the line
                // end and is reported below.
                while (i < n && code.at(i) != quote && code.at(i) != QLatin1Char('\n')) {
                    const QChar d = code.at(i++);
                    // A backslash that is the file's last character is kept as a plain character.
                    if (d != QLatin1Char('\\') || i >= n) {
                        value += d;
                        continue;
                    }
                    i = DecodeEscape(code, i, value);
                }
                // The increment then skips the closing quote, or the newline when the literal had
                // no end.
                if (at(i) != quote)
                    problems << QStringLiteral("%1:%2: a literal without its end").arg(file).arg(line);
                ++i;
            }
            // Lines are recounted over the whole token, which covers multi-line raw literals and
            // the newline consumed after an unclosed literal.
            line += int(QStringView(code).mid(start, i - start).count(QLatin1Char('\n')));
            // Character literals become a fixed "'c'" token, so their content never counts as a
            // key or joins a run of literals.
            if (quote == QLatin1Char('"'))
                tokens.push_back({Token::Literal, code.mid(start, i - start), value, startLine});
            else
                tokens.push_back({Token::Other, QStringLiteral("'c'"), {}, startLine});
        } else if (c == QLatin1Char(':') && at(i + 1) == QLatin1Char(':')) {
            tokens.push_back({Token::Other, QStringLiteral("::"), {}, line});
            i += 2;
        } else {
            // Every other character is a token by itself, so "->" is two tokens.
            tokens.push_back({Token::Other, QString(c), {}, line});
            ++i;
        }
    }
    return tokens;
}

using Range = std::pair<std::size_t, std::size_t>; // [first, last)

QString Written(const std::vector<Token>& tokens, Range r) {
    // For example, the tokens QString, :: and fromUtf8 give "QString::fromUtf8", which is the form
    // the wrapper list and IndirectCall::argument use.
    QString text;
    for (std::size_t i = r.first; i < r.second; ++i)
        text += tokens[i].text;
    return text;
}

// The key an argument spells: adjacent literals, bare or inside one of Qt's string wrappers.
std::optional<QString> LiteralKey(const std::vector<Token>& tokens, Range r) {
    // The range must be non-empty and made only of literals, which are concatenated the way the
    // compiler joins adjacent string literals.
    auto literals = [&](std::size_t first, std::size_t last) -> std::optional<QString> {
        if (first >= last)
            return std::nullopt;
        QString key;
        for (std::size_t i = first; i < last; ++i) {
            if (tokens[i].kind != Token::Literal)
                return std::nullopt;
            key += tokens[i].value;
        }
        return key;
    };
    // For example, "a" "b" gives the key "ab".
    if (const auto bare = literals(r.first, r.second))
        return bare;
    static const QStringList wrappers{"QStringLiteral",     "QLatin1String",     "QLatin1StringView",
                                      "QStringView",        "QString::fromUtf8", "QString::fromUtf16",
                                      "QString::fromLatin1"};
    // A wrapper name spans one to three tokens (QStringLiteral is one, QString::fromUtf8 is
    // three), so the '(' is looked for at most three tokens in.
    for (std::size_t open = r.first + 1; open < r.second && open <= r.first + 3; ++open) {
        // QStringLiteral("x") is the tokens QStringLiteral ( "x" ): open is first+1, the last
        // token is ')', and the literals between them give "x".
        if (tokens[open].text == QLatin1String("(") && tokens[r.second - 1].text == QLatin1String(")") &&
            wrappers.contains(Written(tokens, {r.first, open})))
            return literals(open + 1, r.second - 1);
    }
    return std::nullopt;
}

struct Scan {
    // Keys found directly as literals, or as both branches of a conditional, in TranslateText and
    // console Tr calls.
    QSet<QString> keys;                     // keys written as literals in the calls
    // Keyed by relative path; it lets theSourcesAreReadWhole check that a listed non-built key is
    // still written in that file.
    QHash<QString, QSet<QString>> literals; // every literal of a file, adjacent ones joined
    // Each entry is formatted to match the "file: argument" strings built from IndirectCalls().
    QStringList indirect;                   // "file: argument" of every other call
    // Files in which TranslateForm is called, compared both ways with kTranslatedWindows.
    QSet<QString> translatedForms;          // files that call TranslateForm
    // Collected across every file and reported together in theSourcesAreReadWhole.
    QStringList problems;
};

void ScanFile(const QString& relative, Scan& scan) {
    QFile file(SourcePath(relative));
    // An unreadable file is reported and skipped rather than ending the test early.
    if (!file.open(QIODevice::ReadOnly)) {
        scan.problems << relative + QStringLiteral(": cannot be read");
        return;
    }
    const std::vector<Token> tokens = Tokens(QString::fromUtf8(file.readAll()), relative, scan.problems);
    QString run;
    // The loop runs one step past the last token so a run of literals at the end of the file is
    // still flushed.
    for (std::size_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && tokens[i].kind == Token::Literal) {
            run += tokens[i].value;
        } else if (!run.isEmpty()) {
            scan.literals[relative].insert(run);
            run.clear();
        }
    }
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        // A call is an identifier directly followed by '('; any other token cannot start one.
        if (tokens[i].kind != Token::Identifier || tokens[i + 1].text != QLatin1String("("))
            continue;
        // Only the caller's file is recorded; the keys of translated windows come from Harvest.
        if (tokens[i].text == QLatin1String("TranslateForm")) {
            scan.translatedForms.insert(relative);
            continue;
        }
        // The module's texts go through TranslateText (translator, key); the console's own through
        // its one-argument Tr / tr.
        const bool moduleCall = tokens[i].text == QLatin1String("TranslateText");
        // A Tr or tr right after an identifier other than return is taken as a declaration, such
        // as QString Tr(, not as a call.
        const bool consoleCall =
            relative.startsWith(QLatin1String("console/")) &&
            (tokens[i].text == QLatin1String("Tr") || tokens[i].text == QLatin1String("tr")) &&
            !(i > 0 && tokens[i - 1].kind == Token::Identifier &&
              tokens[i - 1].text != QLatin1String("return"));
        if (!moduleCall && !consoleCall)
            continue;
        // The arguments, split at the commas outside brackets.
        std::vector<Range> arguments;
        // The first argument begins right after the '('.
        std::size_t start = i + 2;
        int depth = 0;
        std::size_t j = i + 2;
        // A closing bracket met at depth zero (depth-- == 0 tests before decrementing) ends the
        // call. So the commas in TranslateText(t, f(a, b)) split only once, giving two arguments.
        for (; j < tokens.size(); ++j) {
            const QString& t = tokens[j].text;
            if (t == QLatin1String("(") || t == QLatin1String("[") || t == QLatin1String("{"))
                ++depth;
            else if ((t == QLatin1String(")") || t == QLatin1String("]") || t == QLatin1String("}")) &&
                     depth-- == 0)
                break;
            else if (t == QLatin1String(",") && depth == 0) {
                arguments.push_back({start, j});
                start = j + 1;
            }
        }
        // The last argument runs up to the closing bracket, or to the end of the tokens if the
        // call is never closed.
        arguments.push_back({start, j});
        const QString where = QStringLiteral("%1:%2").arg(relative).arg(tokens[i].line);
        // TranslateText takes a translator and a key, Tr takes only the key; any other count is
        // reported and the call is skipped.
        if (arguments.size() != (moduleCall ? 2u : 1u)) {
            scan.problems << where + QStringLiteral(": a %1 call with %2 arguments")
                                         .arg(tokens[i].text)
                                         .arg(arguments.size());
            continue;
        }
        const Range key = arguments[moduleCall ? 1 : 0];
        // Keys that are plain literals, joined literals or wrapped literals are settled here.
        if (const auto literal = LiteralKey(tokens, key)) {
            scan.keys.insert(*literal);
            continue;
        }
        // "condition ? literal : literal"
        std::optional<std::size_t> question, colon;
        // Only the first '?' and the first ':' after it at bracket depth zero are taken. Since
        // "::" is its own token, qualified names do not give a false colon.
        depth = 0;
        for (std::size_t k = key.first; k < key.second; ++k) {
            const QString& t = tokens[k].text;
            if (t == QLatin1String("(") || t == QLatin1String("[") || t == QLatin1String("{"))
                ++depth;
            else if (t == QLatin1String(")") || t == QLatin1String("]") || t == QLatin1String("}"))
                --depth;
            else if (depth == 0 && t == QLatin1String("?") && !question)
                question = k;
            else if (depth == 0 && t == QLatin1String(":") && question && !colon)
                colon = k;
        }
        // Both branches must read as literal keys; otherwise the whole argument is treated as an
        // indirect key.
        if (question && colon) {
            const auto first = LiteralKey(tokens, {*question + 1, *colon});
            const auto second = LiteralKey(tokens, {*colon + 1, key.second});
            if (first && second) {
                scan.keys.insert(*first);
                scan.keys.insert(*second);
                continue;
            }
        }
        // Uses the same "file: argument" form, without white space, that IndirectCall entries are
        // written in.
        scan.indirect << relative + QStringLiteral(": ") + Written(tokens, key);
    }
}

Scan ScanSources() {
    Scan scan;
    for (const QString& folder : {QStringLiteral("src"), QStringLiteral("console")}) {
        QDirIterator it(SourcePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Cuts the source-directory prefix, with its slash, so the path reads like
            // "src/forms/...".
            const QString relative = it.next().mid(SourcePath(QString()).size());
            // The translation engine itself: its calls pass on the windows' captions, which the
            // harvest sees.
            if (!relative.startsWith(QLatin1String("src/i18n/")))
                ScanFile(relative, scan);
        }
    }
    return scan;
}

// What the translated windows and the description routines ask for when they run.
QSet<QString> Harvest() {
    // Three sources are merged: the translated windows, the description routines and the store
    // error templates.
    QSet<QString> keys;
    {
        // The suspects window and the history window, each translated at construction.
        history::Window h;
        for (const QString& key : h.f.translation.translator.Keys())
            keys.insert(key);
    }
    RecordingSource recording;
    // Every type from 0 to 1023 under both categories is run through all three description
    // routines, so each key they can reach is recorded without listing it by hand.
    for (const std::uint32_t category : {20u, 100u}) {
        for (std::uint32_t type = 0; type < 1024; ++type) {
            ST_BLELEMENT element;
            element.category = category;
            element.itemType = type;
            element.location = u"C:\\x.exe";
            DescriptionText(&recording.source, element, QStringLiteral("Lab"));
            ConfirmationReason(&recording.source, element);
            WhyBlockedLink(&recording.source, element);
        }
    }
    for (const QString& key : recording.translator.Keys())
        keys.insert(key);
    // The store's errors, each a whole sentence the console translates.
    using Code = StoreOpenError::Code;
    // Only the codes listed here are harvested; a new StoreOpenError code must be added to this
    // list before its sentence counts as asked for.
    for (const Code code :
         {Code::NoDataFolder, Code::CannotCreateFolder, Code::NoDriver, Code::CannotOpen, Code::NotADatabase,
          Code::ForeignDatabase, Code::NewerVersion, Code::Failed, Code::CannotOpenVault})
        keys.insert(StoreOpenErrorTemplate(code));
    // The history's fourth header is empty: no text to translate.
    keys.remove(QString());
    return keys;
}

// --- Reading a catalogue ------------------------------------------------------------------

struct Catalogue {
    // Read from the TS root's version, language and sourcelanguage attributes.
    QString version, language, sourceLanguage;
    QStringList contexts;
    // Kept as a list in file order, so duplicate sources stay visible to theFilesAreLinguistFiles.
    QList<std::pair<QString, QString>> messages; // source, translation
    // Empty when reading succeeded; every test checks it first.
    QString error;
};

Catalogue ReadCatalogue(const QString& language) {
    Catalogue catalogue;
    QFile file(SourcePath(QStringLiteral("console/translations/zrun_%1.ts").arg(language)));
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = file.fileName() + QStringLiteral(": cannot be read");
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    // The root element must be TS, or the catalogue is marked as an error and nothing more is
    // read.
    if (xml.readNextStartElement() && xml.name() == QLatin1String("TS")) {
        catalogue.version = xml.attributes().value(QLatin1String("version")).toString();
        catalogue.language = xml.attributes().value(QLatin1String("language")).toString();
        catalogue.sourceLanguage = xml.attributes().value(QLatin1String("sourcelanguage")).toString();
        // Only context elements are read; any other child of TS is skipped whole.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("context")) {
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("name")) {
                    catalogue.contexts << xml.readElementText();
                } else if (xml.name() == QLatin1String("message")) {
                    std::pair<QString, QString> message;
                    // Of a message's children only source and translation are kept; others are
                    // skipped. readElementText resolves entities such as &amp;.
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("source"))
                            message.first = xml.readElementText();
                        else if (xml.name() == QLatin1String("translation"))
                            message.second = xml.readElementText();
                        else
                            xml.skipCurrentElement();
                    }
                    // A message that lacks a source or a translation is stored with an empty
                    // string in its place.
                    catalogue.messages << message;
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
    } else {
        catalogue.error = file.fileName() + QStringLiteral(": no TS element");
    }
    // An XML parse error replaces any earlier error text with its file, line and message.
    if (xml.hasError())
        catalogue.error =
            QStringLiteral("%1:%2: %3").arg(file.fileName()).arg(xml.lineNumber()).arg(xml.errorString());
    return catalogue;
}

// What a translator answers for a key through the host interface: the text, or nothing.
std::optional<QString> Answer(ConsoleTranslator& translator, const QString& key) {
    // The answer buffer holds 4096 UTF-16 units; capacity goes in as this size and, as used below,
    // comes back as the length of the answer.
    std::u16string buffer(4096, u'\0');
    auto capacity = std::uint32_t(buffer.size());
    std::uint32_t context = 0;
    // Only a return of 1 counts as an answer; any other result means the translator has nothing
    // for the key.
    if (translator.Query(&context, reinterpret_cast<const char16_t*>(key.utf16()), buffer.data(),
                         &capacity) != 1)
        return std::nullopt;
    // Takes capacity minus one units, treating the returned count as including a terminating null.
    return QString::fromStdU16String(buffer.substr(0, capacity - 1));
}

} // namespace

class TestConsoleCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theSourcesAreReadWhole();
    void everyAskedTextIsAnswered_data();
    void everyAskedTextIsAnswered();
    void theCatalogueHoldsOnlyAskedTexts_data();
    void theCatalogueHoldsOnlyAskedTexts();
    void theFilesAreLinguistFiles_data();
    void theFilesAreLinguistFiles();
    void theCompiledCatalogueAnswersAsWritten_data();
    void theCompiledCatalogueAnswersAsWritten();
    void trickyTexts_data();
    void trickyTexts();
    void spanishIsCorrectedThroughTheCatalogue_data();
    void spanishIsCorrectedThroughTheCatalogue();
    void correctionsKeepPlaceholdersAndMarkup();
    void lineEndsAndSpacesSurviveCompilation();

private:
    // Filled once in initTestCase and shared read-only by the tests.
    Scan m_scan;
    // The union of scanned literal keys, harvested keys and the keys listed in IndirectCalls():
    // everything the module can ask for.
    QSet<QString> m_asked;
};

// Runs before every test, so the scan and the harvest are done once for all data rows.
void TestConsoleCatalogue::initTestCase() {
    m_scan = ScanSources();
    m_asked = m_scan.keys + Harvest();
    for (const IndirectCall& call : IndirectCalls())
        for (const QString& key : call.keys)
            m_asked.insert(key);
}

void TestConsoleCatalogue::theSourcesAreReadWhole() {
    // Tokenizer and call-shape problems are gathered with the checks below so a single failure
    // lists them all.
    QStringList problems = m_scan.problems;
    // A call whose key the scan cannot read must be listed with its keys; a listed one must exist.
    QStringList listed;
    for (const IndirectCall& call : IndirectCalls())
        listed << QString::fromUtf8(call.file) + QStringLiteral(": ") + QString::fromUtf8(call.argument);
    // An argument the scan could not read as a literal must be listed; otherwise its keys would
    // never be checked.
    for (const QString& call : m_scan.indirect)
        if (!listed.contains(call))
            problems << call + QStringLiteral(
                                   " -- a key the scan cannot read: list its keys in IndirectCalls()");
    // A listed call that the scan no longer finds is stale.
    for (const QString& call : listed)
        if (!m_scan.indirect.contains(call))
            problems << call + QStringLiteral(" -- listed in IndirectCalls() but no longer in the sources");
    // Non-built keys must still appear as a literal, or a joined run of literals, somewhere in the
    // listed file.
    for (const IndirectCall& call : IndirectCalls())
        for (const QString& key : call.keys)
            if (!call.built && !m_scan.literals.value(QString::fromUtf8(call.file)).contains(key))
                problems << QString::fromUtf8(call.file) + QStringLiteral(": ") + key +
                                QStringLiteral(" -- listed in IndirectCalls() but no longer written there");
    // Every window that translates its controls is one the harvest builds.
    for (const QString& window : m_scan.translatedForms)
        if (!kTranslatedWindows.contains(window))
            problems << window + QStringLiteral(" -- translates a window the harvest does not build");
    for (const QString& window : kTranslatedWindows)
        if (!m_scan.translatedForms.contains(window))
            problems << window + QStringLiteral(" -- no longer translates its window");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The scan sees the texts of every window.
    QVERIFY(m_scan.keys.size() > 30);
    QVERIFY(m_scan.keys.contains(QStringLiteral("Cerrar")));
    QVERIFY(m_scan.keys.contains(QStringLiteral("%s \"%s\" en el archivo %s.")));
    QVERIFY(m_scan.keys.contains(QStringLiteral("Rehaciendo acción...")));
}

void TestConsoleCatalogue::everyAskedTextIsAnswered_data() {
    QTest::addColumn<QString>("language");
    // English must answer every asked text; Spanish only needs the item type keys.
    QTest::newRow("English: every text") << "en";
    QTest::newRow("Spanish: the item types") << "es";
}

void TestConsoleCatalogue::everyAskedTextIsAnswered() {
    QFETCH(QString, language);
    ConsoleTranslator translator(language);
    QVERIFY(translator.HasCatalogue());
    // Spanish texts are their own translation, but for the item types' keys.
    const QSet<QString> asked =
        language == "es" ? QSet<QString>(kItemTypeKeys.begin(), kItemTypeKeys.end()) : m_asked;
    QStringList missing;
    for (const QString& key : asked)
        if (!Answer(translator, key))
            missing << key;
    // Sorted so the failure message is stable from run to run.
    missing.sort();
    QVERIFY2(
        missing.isEmpty(),
        qPrintable(
            QStringLiteral("Asked for, but the compiled zrun_%1.ts does not answer it:\n").arg(language) +
            missing.join(u'\n')));
}

void TestConsoleCatalogue::theCatalogueHoldsOnlyAskedTexts_data() {
    everyAskedTextIsAnswered_data();
}

void TestConsoleCatalogue::theCatalogueHoldsOnlyAskedTexts() {
    // Uses the same two languages as everyAskedTextIsAnswered, and runs the reverse check: every
    // catalogue source must be in m_asked.
    QFETCH(QString, language);
    const Catalogue catalogue = ReadCatalogue(language);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));
    QVERIFY(!catalogue.messages.isEmpty());
    QStringList unused;
    for (const auto& [source, translation] : catalogue.messages)
        if (!m_asked.contains(source))
            unused << source;
    QVERIFY2(unused.isEmpty(),
             qPrintable(QStringLiteral("In zrun_%1.ts, but no window asks for it:\n").arg(language) +
                        unused.join(u'\n')));
}

void TestConsoleCatalogue::theFilesAreLinguistFiles_data() {
    everyAskedTextIsAnswered_data();
}

void TestConsoleCatalogue::theFilesAreLinguistFiles() {
    QFETCH(QString, language);
    const Catalogue catalogue = ReadCatalogue(language);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));
    QCOMPARE(catalogue.version, QStringLiteral("2.1"));
    QCOMPARE(catalogue.language, language);
    QCOMPARE(catalogue.sourceLanguage, QStringLiteral("es"));
    // The catalogue must contain exactly one context, named like
    // ConsoleTranslator::kCatalogueContext.
    QCOMPARE(catalogue.contexts, QStringList{QString::fromLatin1(ConsoleTranslator::kCatalogueContext)});
    QSet<QString> sources;
    for (const auto& [source, translation] : catalogue.messages) {
        // The same source may not appear twice, and each must have a non-empty translation.
        QVERIFY2(!sources.contains(source), qPrintable(QStringLiteral("twice: ") + source));
        sources.insert(source);
        QVERIFY2(!translation.isEmpty(), qPrintable(QStringLiteral("no translation: ") + source));
    }
}

void TestConsoleCatalogue::theCompiledCatalogueAnswersAsWritten_data() {
    everyAskedTextIsAnswered_data();
}

void TestConsoleCatalogue::theCompiledCatalogueAnswersAsWritten() {
    QFETCH(QString, language);
    const Catalogue catalogue = ReadCatalogue(language);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));
    ConsoleTranslator translator(language);
    QStringList wrong;
    for (const auto& [source, translation] : catalogue.messages) {
        const QString answer = Answer(translator, source).value_or(QStringLiteral("<none>"));
        if (answer != translation)
            wrong << source + QStringLiteral(" -> ") + answer;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TestConsoleCatalogue::trickyTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    // An empty answer column means the key is expected to have no answer.
    QTest::addColumn<QString>("answer"); // empty: not answered

    QTest::newRow("three placeholders and quotes") << "en"
                                                   << "%s \"%s\" en el archivo %s."
                                                   << "%s \"%s\" in the file %s.";
    QTest::newRow("a number placeholder") << "en"
                                          << "Ha ocurrido un error inesperado con el Código %d"
                                          << "An unexpected error occurred (code %d)";
    QTest::newRow("a link with a quoted target") << "en"
                                                 << "<a href=\"#\">Restaurar archivos neutralizados...</a>"
                                                 << "<a href=\"#\">Restore neutralised files...</a>";
    QTest::newRow("markup, accents and a placeholder")
        << "en"
        << "<B>%s recomienda no desbloquear éste elemento</B> ya que podría resultar muy perjudicial para el "
           "funcionamiento de tu PC y la integridad de tus archivos."
        << "<B>%s recommends not unblocking this item</B>: it could seriously harm your PC and the integrity "
           "of "
           "your files.";
    QTest::newRow("an upper-case link")
        << "en"
        << "Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">envíanos una "
           "sugerencia</A> con información acerca de este error y cómo se ha "
           "producido."
        << "If you want to help us improve, <A HREF=\"sendSugest\">send us a "
           "suggestion</A> about this error and how it came about.";
    QTest::newRow("opening question mark") << "en"
                                           << "¿Por qué lo hemos bloqueado?"
                                           << "Why did we block it?";
    QTest::newRow("a translation equal to its key") << "en"
                                                    << "No"
                                                    << "No";
    QTest::newRow("an item type in English") << "en"
                                             << "TYPE_205"
                                             << "Spyware";
    QTest::newRow("an item type in Spanish") << "es"
                                             << "TYPE_205"
                                             << "Programa espía";
    QTest::newRow("Spanish passes other texts through") << "es"
                                                        << "Cerrar"
                                                        << "";
    // Keys are matched whole: spaces and line ends are part of them.
    QTest::newRow("a trailing space") << "en"
                                      << "Cerrar "
                                      << "";
    QTest::newRow("a leading space") << "en"
                                     << " Cerrar"
                                     << "";
    QTest::newRow("a line end") << "en"
                                << "Cerrar\r\n"
                                << "";
    QTest::newRow("another case") << "en"
                                  << "cerrar"
                                  << "";
}

void TestConsoleCatalogue::trickyTexts() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, answer);
    ConsoleTranslator translator(language);
    const std::optional<QString> text = Answer(translator, key);
    // For an expected miss, Misses() must record the key in English, and must not record it in
    // Spanish, where other texts pass through.
    if (answer.isEmpty()) {
        QVERIFY2(!text, qPrintable(text.value_or(QString())));
        QCOMPARE(translator.Misses().contains(key), language == "en");
    } else {
        QCOMPARE(text.value_or(QStringLiteral("<none>")), answer);
    }
}

// The windows ask with their keys as written, spelling slips included; a Spanish reader sees
// what the Spanish catalogue answers for them.
void TestConsoleCatalogue::spanishIsCorrectedThroughTheCatalogue_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a demonstrative with an accent")
        << "<B>%s recomienda no desbloquear éste elemento</B> ya que podría resultar muy perjudicial para el "
           "funcionamiento de tu PC y la integridad de tus archivos."
        << "<B>%s recomienda no desbloquear este elemento</B>, ya que podría resultar muy perjudicial para "
           "el "
           "funcionamiento de tu PC y la integridad de tus archivos.";
    QTest::newRow("a verb for a demonstrative")
        << "<B>Está acción no se podrá deshacer</B>. Los archivos a los que hace referencia se eliminarán y "
           "ya no se podrán recuperar."
        << "<B>Esta acción no se podrá deshacer</B>. Los archivos a los que hace referencia se eliminarán y "
           "ya no se podrán recuperar.";
    QTest::newRow("a capital in mid-sentence") << "Ha ocurrido un error inesperado con el Código %d"
                                               << "Ha ocurrido un error inesperado con el código %d.";
    QTest::newRow("a comma after the condition")
        << "Si alguna vez %s neutraliza un programa que deseas utilizar puedes recuperarlo desde aquí"
        << "Si alguna vez %s neutraliza un programa que deseas utilizar, puedes recuperarlo desde aquí.";
    QTest::newRow("a comma before the link")
        << "Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">envíanos una sugerencia</A> con "
           "información acerca de este error y cómo se ha producido."
        << "Si quieres ayudarnos a mejorar, <A HREF=\"sendSugest\">envíanos una sugerencia</A> con "
           "información acerca de este error y de cómo se ha producido.";
    QTest::newRow("a comma before the reason")
        << "<B>%s recomienda no deshacer esta acción</B> ya que podría resultar muy perjudicial para el "
           "funcionamiento de tu PC y la integridad de tus archivos."
        << "<B>%s recomienda no deshacer esta acción</B>, ya que podría resultar muy perjudicial para el "
           "funcionamiento de tu PC y la integridad de tus archivos.";
}

void TestConsoleCatalogue::spanishIsCorrectedThroughTheCatalogue() {
    QFETCH(QString, key);
    QFETCH(QString, shown);
    // The key stays what a window asks for.
    QVERIFY2(m_asked.contains(key), qPrintable(QStringLiteral("no window asks for: ") + key));
    ConsoleTranslator translator(QStringLiteral("es"));
    QCOMPARE(Answer(translator, key).value_or(QStringLiteral("<none>")), shown);
    // Every correction key must be answered in Spanish, with no misses recorded.
    QVERIFY(translator.Misses().isEmpty());
}

// A corrected text goes where its key went: the same placeholders in the same order, the same
// links and the same marks.
void TestConsoleCatalogue::correctionsKeepPlaceholdersAndMarkup() {
    const Catalogue catalogue = ReadCatalogue(QStringLiteral("es"));
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));
    // Matches %s, %d, %i, %u, %1 to %9 and any tag. For example, "<B>%s x</B>" gives <B>, %s and
    // </B>.
    static const QRegularExpression kept(QStringLiteral("%[sdiu]|%\\d|<[^>]*>"));
    auto parts = [](const QString& text) {
        QStringList found;
        for (auto it = kept.globalMatch(text); it.hasNext();)
            found << it.next().captured(0);
        return found;
    };
    QStringList wrong;
    for (const auto& [source, translation] : catalogue.messages)
        if (!kItemTypeKeys.contains(source) && parts(source) != parts(translation))
            wrong << source + QStringLiteral(" -> ") + translation;
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

// A catalogue written by hand the way an entry is added to zrun_en.ts, compiled by the same
// lrelease the build uses: line ends, edge spaces, tabs and markup come back exactly.
void TestConsoleCatalogue::lineEndsAndSpacesSurviveCompilation() {
    // Uses the lrelease found in the running Qt's binaries directory.
    const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    QVERIFY2(QFile::exists(lrelease), qPrintable(lrelease));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile ts(dir.filePath(QStringLiteral("zrun_en.ts")));
    QVERIFY(ts.open(QIODevice::WriteOnly));
    // The entity &#13; before the newline gives a source of CR LF, and &#9; gives a tab; the other
    // entities decode to markup characters.
    ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<!DOCTYPE TS>\n"
             "<TS version=\"2.1\" language=\"en\" sourcelanguage=\"es\">\n"
             "<context>\n"
             "    <name>ZRUNSuspects</name>\n"
             "    <message>\n"
             "        <source>Primera línea\n"
             "segunda línea</source>\n"
             "        <translation>First line\n"
             "second line</translation>\n"
             "    </message>\n"
             "    <message>\n"
             "        <source>Con CR LF&#13;\n"
             "fin</source>\n"
             "        <translation>With CR LF&#13;\n"
             "end</translation>\n"
             "    </message>\n"
             "    <message>\n"
             "        <source>  Espacios  </source>\n"
             "        <translation> Spaces </translation>\n"
             "    </message>\n"
             "    <message>\n"
             "        <source>Tab&#9;%1 &amp; &lt;b&gt;%s&lt;/b&gt; &quot;x&quot;</source>\n"
             "        <translation>Tab&#9;%1 &amp; &lt;b&gt;%s&lt;/b&gt; &quot;x&quot;!</translation>\n"
             "    </message>\n"
             "</context>\n"
             "</TS>\n");
    ts.close();
    const QString qm = dir.filePath(QStringLiteral("zrun_en.qm"));
    QProcess process;
    process.start(lrelease, {QStringLiteral("-silent"), ts.fileName(), QStringLiteral("-qm"), qm});
    // Waits up to 60 seconds for lrelease, and then requires a zero exit code.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    // The second argument gives the compiled file to use in place of the one the language alone
    // would choose.
    ConsoleTranslator translator(QStringLiteral("en"), qm);
    QVERIFY(translator.HasCatalogue());
    auto answer = [&](const QString& key) {
        return Answer(translator, key).value_or(QStringLiteral("<none>"));
    };
    QCOMPARE(answer("Primera línea\nsegunda línea"), QStringLiteral("First line\nsecond line"));
    QCOMPARE(answer("Con CR LF\r\nfin"), QStringLiteral("With CR LF\r\nend"));
    QCOMPARE(answer("  Espacios  "), QStringLiteral(" Spaces "));
    QCOMPARE(answer("Tab\t%1 & <b>%s</b> \"x\""), QStringLiteral("Tab\t%1 & <b>%s</b> \"x\"!"));
    // The trimmed key is not answered, so the surrounding spaces are part of the source.
    QCOMPARE(answer("Espacios"), QStringLiteral("<none>"));
    // A bare LF does not match the CR LF entry, so line ends must be exact.
    QCOMPARE(answer("Con CR LF\nfin"), QStringLiteral("<none>"));
}

// Generates main() for the test class; the .moc include below is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_MAIN(TestConsoleCatalogue)
#include "tst_console_catalogue.moc"
