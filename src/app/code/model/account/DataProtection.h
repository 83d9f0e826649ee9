#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Data protection for the current user: what one account protects on this
// machine only that account on this machine can unprotect. Blobs are
// AES-256-GCM under a key derived from a per-user key file, the user id and
// the machine id; a blob that fails any check does not open, and nothing
// ever falls back to the plain text. Any thread.
namespace vx::dataprotection {

// nullopt when the key is unusable.
std::optional<QByteArray> protect(const QByteArray &plain);
// nullopt for a damaged or foreign blob, or an unusable key.
std::optional<QByteArray> unprotect(const QByteArray &blob);

// A secret as a settings file holds it: Base64 of its protected blob. An
// empty secret stays empty; nullopt when it cannot be protected.
std::optional<QString> protectText(const QString &plain);
// The secret of such a text: empty for an empty text; nullopt when the text
// does not open (not Base64, damaged, another user's or machine's).
std::optional<QString> unprotectText(const QString &text);

// True when the text has the form protectText gives a secret (Base64 of a
// blob of this format), whether or not this user's key opens it. A settings
// value that does not was never protected: a file of an earlier version
// kept it in the clear.
bool isProtectedText(const QString &text);

// The key file: "data_protection.key" in the configuration folder's
// "account" folder. Created on first use (folder 0700, file 0600); one that
// another user owns or that others may read is refused.
QString keyFilePath();

} // namespace vx::dataprotection
