#pragma once
// The small root of the process utilities: an object with a name.

#include <QString>

class c_basic_object {
  public:
    explicit c_basic_object(const QString& name) : m_name(name) {}
    virtual ~c_basic_object() = default;

    QString m_name;
};
