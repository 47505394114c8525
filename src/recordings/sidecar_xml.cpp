#include "recordings/sidecar_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHash>
#include <QXmlStreamReader>
#include <optional>

namespace {

// The deepest element any reader looks at is sageShowInfo/showList/show/title.
constexpr int MaxDepth = 4;
constexpr int MaxElements = 4096;
constexpr qsizetype MaxTextChars = 16 * 1024;

bool IsPredefinedEntity(QStringView name) {
    return name == u"amp" || name == u"lt" || name == u"gt" || name == u"quot" || name == u"apos";
}

// Calls onReference(name) for every entity reference "&name;" in text; character references
// ("&#38;") are no entities.
template <typename Text, typename OnReference>
bool ForEachReference(const Text& text, OnReference onReference) {
    constexpr qsizetype MaxNameLength = 256;
    for (qsizetype at = text.indexOf('&'); at >= 0; at = text.indexOf('&', at + 1)) {
        const qsizetype end = text.indexOf(';', at + 1);
        if (end < 0) {
            break;
        }
        if (end - at - 1 > MaxNameLength || text.at(at + 1) == '#') {
            continue;
        }
        if (!onReference(text.sliced(at + 1, end - at - 1))) {
            return false;
        }
    }
    return true;
}

// The text each declared entity adds when expanded, nested references included. An entity that
// refers to itself, directly or not, counts as endless.
class TEntitySizes {
  public:
    explicit TEntitySizes(const QXmlStreamEntityDeclarations& declarations) {
        for (const QXmlStreamEntityDeclaration& d : declarations) {
            // External entities are never read, so they add nothing.
            FValues.insert(d.name().toString(),
                           d.systemId().isEmpty() ? d.value().toString() : QString());
        }
    }

    qint64 Size(const QString& name) {
        if (IsPredefinedEntity(name)) {
            return 1;
        }
        const auto known = FSizes.constFind(name);
        if (known != FSizes.constEnd()) {
            return *known < 0 ? Endless : *known;  // < 0: still being worked out, a cycle
        }
        const auto value = FValues.constFind(name);
        if (value == FValues.constEnd()) {
            return 0;  // undeclared: the parser refuses it
        }
        FSizes.insert(name, -1);
        qint64 size = value->size();
        ForEachReference(*value, [&](QStringView inner) {
            size = qMin(Endless, size + Size(inner.toString()));
            return size < Endless;
        });
        FSizes.insert(name, size);
        return size;
    }

    static constexpr qint64 Endless = MaxEntityExpansionChars + 1;

  private:
    QHash<QString, QString> FValues;
    QHash<QString, qint64> FSizes;
};

// Whether expanding every entity reference of the document stays within the budget. The count
// runs over the raw document, so references in comments count too: an estimate from above.
bool ExpansionStaysSmall(const QXmlStreamEntityDeclarations& declarations,
                         const QByteArray& content) {
    if (declarations.isEmpty()) {
        return true;
    }
    TEntitySizes sizes(declarations);
    qint64 total = 0;
    return ForEachReference(QByteArrayView(content), [&](QByteArrayView name) {
        total += sizes.Size(QString::fromUtf8(name));
        return total <= MaxEntityExpansionChars;
    });
}

// Parameter entities are expanded while the DTD itself is read, before any check could run;
// sidecars have no use for them, so a document that declares one is not read.
bool DeclaresParameterEntity(const QByteArray& content) {
    static const QByteArray declaration("<!ENTITY");
    for (qsizetype at = content.indexOf(declaration); at >= 0;
         at = content.indexOf(declaration, at + 1)) {
        qsizetype next = at + declaration.size();
        while (next < content.size() && QChar::isSpace(uchar(content[next]))) {
            ++next;
        }
        if (next < content.size() && content[next] == '%') {
            return true;
        }
    }
    return false;
}

void AppendCapped(QString* text, QStringView more) {
    if (text->size() < MaxTextChars) {
        text->append(more.first(qMin(more.size(), MaxTextChars - text->size())));
    }
}

void TakeStart(const QXmlStreamReader& reader, TXmlElement* element) {
    element->Name = reader.name().toString();
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        QString value;
        AppendCapped(&value, attribute.value());
        element->Attributes.emplace_back(attribute.name().toString(), std::move(value));
    }
}

// Making a reader costs more than reading a sidecar with it, so documents that declare no
// entities share one. Qt's clear() does not forget the entities an earlier document declared;
// a document that declares any therefore gets a reader of its own, and the shared one never
// learns an entity.
QXmlStreamReader& ReaderFor(const QByteArray& content, bool declaresEntities,
                            std::optional<QXmlStreamReader>* own) {
    if (declaresEntities) {
        return own->emplace(content);
    }
    thread_local QXmlStreamReader shared;
    shared.clear();
    shared.addData(content);
    return shared;
}

}  // namespace

QByteArray ReadSidecarFile(int dirFd, const char* name, struct statx* seen) {
    if (seen) {
        seen->stx_mask = 0;
    }
    // O_NONBLOCK keeps a fifo from stalling the open itself.
    const int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return QByteArray();
    }
    QByteArray content;
    struct statx st;
    constexpr unsigned fields =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, fields, &st) == 0) {
        if (seen) {
            *seen = st;
        }
        if (S_ISREG(st.stx_mode) && static_cast<qint64>(st.stx_size) <= MaxSidecarBytes) {
            content.resize(static_cast<qsizetype>(st.stx_size));
            qsizetype filled = 0;
            while (filled < content.size()) {
                const ssize_t got = read(fd, content.data() + filled, content.size() - filled);
                if (got <= 0) {
                    break;
                }
                filled += got;
            }
            content.truncate(filled);
        }
    }
    close(fd);
    return content;
}

const TXmlElement* TXmlElement::Child(QLatin1StringView name) const {
    for (const TXmlElement& child : Children) {
        if (child.Name == name) {
            return &child;
        }
    }
    return nullptr;
}

QString TXmlElement::ChildText(QLatin1StringView name) const {
    const TXmlElement* child = Child(name);
    return child ? child->Text : QString();
}

QString TXmlElement::Attribute(QLatin1StringView name) const {
    for (const auto& [key, value] : Attributes) {
        if (key == name) {
            return value;
        }
    }
    return QString();
}

// Text in another encoding than UTF-8 or Latin-1 (UTF-16 holds zero bytes) could hide its entity
// references from the byte-wise count; sidecars are UTF-8, so such a file is not read.
bool ParseSidecar(const QByteArray& content, TXmlElement* root) {
    if (content.isEmpty() || content.contains('\0')) {
        return false;
    }
    const bool declaresEntities = content.contains("<!ENTITY");
    if (declaresEntities && DeclaresParameterEntity(content)) {
        return false;
    }
    std::optional<QXmlStreamReader> own;
    QXmlStreamReader& reader = ReaderFor(content, declaresEntities, &own);
    // Elements open now, from the root; only those within MaxDepth are kept (open.size() ==
    // depth while the innermost open element is a kept one).
    std::vector<TXmlElement*> open;
    int depth = 0;
    int kept = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                if (declaresEntities &&
                    !ExpansionStaysSmall(reader.entityDeclarations(), content)) {
                    return false;
                }
                break;
            case QXmlStreamReader::StartElement:
                ++depth;
                if (depth == 1) {
                    TakeStart(reader, root);
                    open.push_back(root);
                } else if (depth <= MaxDepth && open.size() == size_t(depth - 1) &&
                           kept < MaxElements) {
                    TXmlElement& child = open.back()->Children.emplace_back();
                    TakeStart(reader, &child);
                    open.push_back(&child);
                    ++kept;
                }
                break;
            case QXmlStreamReader::EndElement:
                if (open.size() == size_t(depth)) {
                    open.pop_back();
                }
                if (--depth == 0) {
                    return true;
                }
                break;
            case QXmlStreamReader::Characters:
                if (!open.empty() && open.size() == size_t(depth)) {
                    AppendCapped(&open.back()->Text, reader.text());
                }
                break;
            default:
                break;
        }
    }
    return false;
}
