#include "process/environment.h"

#include <cstring>

c_environment::c_environment(const QStringList* strings) {
    if (!strings) {
        return;
    }
    for (const QString& text : *strings) {
        m_block += text.toLocal8Bit();
        m_block += '\0';
    }
    m_block += '\0';
    m_length = int(m_block.size());
}

std::vector<char*> c_environment::envp() {
    std::vector<char*> pointers;
    char* data = m_block.data();
    // The last NUL only ends the block; every text before it ends with its own NUL.
    for (int offset = 0; offset < m_length - 1; offset += int(std::strlen(data + offset)) + 1) {
        pointers.push_back(data + offset);
    }
    pointers.push_back(nullptr);
    return pointers;
}
