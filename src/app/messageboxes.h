#pragma once

#include "core/notices.h"

namespace talvent
{

// The product's boxes: real modal message boxes, whose nested event loop keeps ticks and
// sockets running while they are open.
class MessageBoxes final : public NoticeSink
{
public:
    void message(const QString &text) override;
    void information(const QString &caption, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    Answer ask(const QString &caption, const QString &text, const QList<Answer> &buttons) override;
};

} // namespace talvent
