#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <optional>

class TGlobalPhoneVariables;

// The parameters of the command line and of later starts: KEY=VALUE pairs (keys in any
// case), callto URLs that pack several of them, account files, and sip:, sips:, tel: and
// callto: links to dial. UI thread only; the shared state must outlive this object.
class TCommandLine : public QObject {
    Q_OBJECT
  public:
    explicit TCommandLine(TGlobalPhoneVariables& vars);

    void HandleParameter(const QString& parameter);
    // "CALLTO://" followed by parameters separated by "&" (one trailing "/" dropped).
    void HandleCalltoUrl(const QString& url);

    // What a link dials: the number or user part alone when the link names the account's
    // own host (or no host at all), else a one-call account for the link's host,
    // "SIP:localUser@host[:port]/user@host". Nothing for a text that is not such a link, and for a
    // target that could be read as more than a number or address (credentials, an account prefix,
    // further parameters): a link from any web page must not choose what is dialled
    // beyond its target.
    static std::optional<QString> LinkDialString(const QString& link, const QString& accountHost,
                                                 const QString& localUser);
    // The parameter as the running instance can use it whatever its working directory:
    // an account file named by a relative path, a file:// URL or a bare file name ending
    // in ".ringova" becomes ACCOUNT_FILE with the absolute path.
    static QString Normalize(const QString& parameter, const QDir& workingDirectory);

  signals:
    // The file should be imported once no dialog is open; a newer one replaces it.
    // askFirst: the request came packed in a callto URL, which any program or web page
    // can hand over, so the user must agree before an account is added.
    void AccountFileRequested(const QString& path, bool askFirst);
    // A link asks for this dial string on the current line.
    void DialRequested(const QString& dialString);

  private:
    bool HandleLink(const QString& parameter);

    TGlobalPhoneVariables& vars_;
    bool insideCalltoUrl_ = false;
};
