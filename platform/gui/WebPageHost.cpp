#include "platform/gui/WebPageHost.h"

#include <QApplication>
#include <QChildEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/TlsTrust.h"
#include "platform/gui/VirtualKeys.h"

namespace gui {

// The one object the bridge publishes: it takes click reports and offers nothing else.
class WebBridgeObject : public QObject {
    Q_OBJECT
public:
    explicit WebBridgeObject(WebPageHost* host) : QObject(host), host_(host) {}
public slots:
    void ready() {
        if (host_) host_->bridgeReady_ = true;
    }
    void divClicked(const QString& class_name, const QString& appid, bool has_appid, const QString& document_url) {
        if (host_)
            host_->DivClicked(class_name.toStdString(), has_appid ? std::optional(appid.toStdString()) : std::nullopt, QUrl(document_url));
    }

private:
    QPointer<WebPageHost> host_;
};

namespace {

constexpr const char* kBridgeName = "bridge";

// The shim of our script world: the channel, and a capturing click listener that reports a
// click the user made (never one a script made or dispatched) whose target is a DIV (tag names
// compared ignoring case), with the address of the document it was made in.
constexpr const char* kShim = R"JS(
(function () {
  if (window.__nativeBridgeReady !== undefined) return;
  window.__nativeBridgeReady = false;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.bridge;
    document.addEventListener('click', function (event) {
      if (!event.isTrusted) return;
      var target = event.target;
      if (!target || !target.tagName || target.tagName.toLowerCase() !== 'div') return;
      var hasAppid = target.hasAttribute('appid');
      bridge.divClicked(target.getAttribute('class') || '', hasAppid ? target.getAttribute('appid') : '', hasAppid, location.href);
    }, true);
    window.__nativeBridgeReady = true;
    bridge.ready();
  });
})();
)JS";

const QString& ChannelScript() {
    static const QString script = [] {
        QFile file(":/qtwebchannel/qwebchannel.js");
        if (!file.open(QIODevice::ReadOnly)) {
            platform::OutputDebugString("qwebchannel.js not found: the page bridge is off\n");
            return QString();
        }
        return QString::fromUtf8(file.readAll()) + QString::fromUtf8(kShim);
    }();
    return script;
}

// Key presses and releases; the shortcut check before a press acts on nothing by itself.
bool IsKeyEvent(QEvent::Type type) { return type == QEvent::KeyPress || type == QEvent::KeyRelease; }

}  // namespace

void PrepareWebPages() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        platform::OutputDebugString("Running as root: web pages are shown without the renderer's sandbox\n");
    }
}

WebPageHost::WebPageHost(QWidget* parent) : Window(parent), view_(new QWebEngineView(this)), channel_(new QWebChannel(this)) {
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // Only http(s) may be followed: a link of another scheme is never handed to the desktop
    // (the engine's default hands it on a user's click to whatever program claims it).
    view_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    WatchKeysOf(view_);

    // The channel also publishes QObject's deleteLater; it declines to delete registered
    // objects, and this one holds nothing that its loss could harm.
    channel_->registerObject(kBridgeName, new WebBridgeObject(this));
    view_->page()->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    QWebEngineScript shim;
    shim.setName("native-bridge");
    shim.setSourceCode(ChannelScript());
    shim.setWorldId(QWebEngineScript::ApplicationWorld);
    shim.setInjectionPoint(QWebEngineScript::DocumentReady);
    shim.setRunsOnSubFrames(false);
    view_->page()->scripts().insert(shim);

    connect(view_, &QWebEngineView::loadStarted, this, [this] { bridgeReady_ = false; });
    // A load stopped by the next one is no result; a failed one (an HTTP error status too)
    // names the address asked for (the view keeps showing the last document's).
    connect(view_->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        const auto status = info.status();
        if (status != QWebEngineLoadingInfo::LoadSucceededStatus && status != QWebEngineLoadingInfo::LoadFailedStatus) return;
        // A renderer started after a crash may miss the user script: the shim installs itself
        // once per document, so running it again here is harmless.
        if (status == QWebEngineLoadingInfo::LoadSucceededStatus && !ChannelScript().isEmpty())
            view_->page()->runJavaScript(ChannelScript(), QWebEngineScript::ApplicationWorld);
        const std::string url = (status == QWebEngineLoadingInfo::LoadSucceededStatus ? view_->url() : info.url()).toString().toStdString();
        RunWhenNotHeld(this, [this, url, ok = status == QWebEngineLoadingInfo::LoadSucceededStatus] { OnLoadFinished(url, ok); });
    });
    connect(view_->page(), &QWebEnginePage::renderProcessTerminated, this, [this](QWebEnginePage::RenderProcessTerminationStatus status) {
        if (status == QWebEnginePage::NormalTerminationStatus) return;
        bridgeReady_ = false;
        platform::OutputDebugString("The web page renderer ended abnormally\n");
        RunWhenNotHeld(this, [this] { OnRendererGone(); });
    });
    // A certificate the engine's own store does not know counts only when one of the suite's
    // added authorities issued it for this host; any other stays the engine's error.
    connect(view_->page(), &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        std::vector<std::string> chain;
        for (const QSslCertificate& certificate : error.certificateChain()) {
            const QByteArray der = certificate.toDer();
            chain.emplace_back(der.constData(), static_cast<std::size_t>(der.size()));
        }
        const bool trusted = error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
                             platform::ChainFromAddedAuthority(chain, error.url().host().toStdString());
        if (trusted) {
            error.acceptCertificate();
            return;
        }
        platform::OutputDebugString("The certificate of " + error.url().host().toStdString() + " is not trusted: " +
                                    error.description().toStdString() + "\n");
        error.rejectCertificate();
    });
    // A page's pop-up opens in this view, as a link would; the owner's trust rules hold there.
    connect(view_->page(), &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (url.scheme() != "http" && url.scheme() != "https") return;
        RunWhenNotHeld(this, [this, url] { Navigate(url.toString().toStdString()); });
    });
}

WebPageHost::~WebPageHost() = default;

void WebPageHost::WatchKeysOf(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType()) WatchKeysOf(child);
}

// The bridge of the document on its way is not ready yet, whatever the last one's was.
void WebPageHost::Navigate(const std::string& url) {
    bridgeReady_ = false;
    view_->load(QUrl(QString::fromStdString(url)));
}

void WebPageHost::ShowHtml(const std::string& html) {
    bridgeReady_ = false;
    view_->setHtml(QString::fromStdString(html), QUrl("about:blank"));
}

std::string WebPageHost::CurrentUrl() const { return view_->url().toString().toStdString(); }

void WebPageHost::DivClicked(const std::string& class_name, const std::optional<std::string>& appid, const QUrl& document) {
    // Judged by the document the click was made in: the view may show another one by now.
    RunWhenNotHeld(this, [this, class_name, appid, document] {
        if (!TrustsDocument(document)) {
            platform::OutputDebugString("A click report from an untrusted document was dropped\n");
            return;
        }
        OnDivClick(class_name, appid);
    });
}

std::optional<std::string> WebPageHost::CallFunction(const std::string& name, const std::vector<std::string>& arguments, int wait_ms) {
    if (!TrustsDocument(view_->url())) return std::nullopt;
    QJsonArray texts;
    for (const auto& argument : arguments) texts.append(QString::fromStdString(argument));
    const QJsonArray call{QString::fromStdString(name), texts};
    // The name and the texts travel as one JSON value: data, never script text of their own.
    const QString source =
        QStringLiteral(
            "(function (call) { var f = window[call[0]]; if (typeof f !== 'function') return {called: false};"
            " try { var value = f.apply(window, call[1]); return {called: true, value: value === undefined ? null : value}; }"
            " catch (e) { return {called: false}; } })(%1)")
            .arg(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    struct Pending {
        bool done = false;
        QVariant result;
        QEventLoop* loop = nullptr;
    };
    auto pending = std::make_shared<Pending>();
    view_->page()->runJavaScript(source, QWebEngineScript::MainWorld, [pending](const QVariant& result) {
        pending->done = true;
        pending->result = result;
        if (pending->loop) pending->loop->quit();
    });
    if (!pending->done) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(wait_ms);
        pending->loop = &loop;
        const MessageHold hold;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        pending->loop = nullptr;
    }
    if (!pending->done) return std::nullopt;
    const QJsonObject answer = QJsonValue::fromVariant(pending->result).toObject();
    if (!answer.value("called").toBool()) return std::nullopt;
    const QJsonValue value = answer.value("value");
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

bool WebPageHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) WatchKeysOf(child);
    } else if (IsKeyEvent(event->type())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        WebKey web_key;
        web_key.alt = key->modifiers() & Qt::AltModifier;
        web_key.ctrl = key->modifiers() & Qt::ControlModifier;
        const bool down = event->type() == QEvent::KeyPress;
        web_key.message = web_key.alt ? (down ? platform::WM_SYSKEYDOWN : platform::WM_SYSKEYUP)
                                      : (down ? platform::WM_KEYDOWN : platform::WM_KEYUP);
        web_key.key = VirtualKeyOf(key);
        if (FilterKey(web_key)) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;  // no context menu
    }
    return Window::eventFilter(watched, event);
}

void WebPageHost::resizeEvent(QResizeEvent* event) {
    Window::resizeEvent(event);
    view_->setGeometry(rect());
}

}  // namespace gui

#include "WebPageHost.moc"
