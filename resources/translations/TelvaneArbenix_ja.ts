<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Arbenix</source>
        <translation>Arbenixについて</translation>
    </message>
    <message>
        <source>Copyright © 2026 Korvell. All rights reserved.</source>
        <translation>Copyright © 2026 Korvell. All rights reserved.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://www.korvell.example/support&quot;&gt;Technical support&lt;/a&gt; | &lt;a href=&quot;https://www.korvell.example/displays/firmware&quot;&gt;Display firmware information&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://www.korvell.example/support&quot;&gt;テクニカルサポート&lt;/a&gt; | &lt;a href=&quot;https://www.korvell.example/displays/firmware&quot;&gt;ディスプレイのファームウェア情報&lt;/a&gt;</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>AdvancedIPSearchDialog</name>
    <message>
        <source>Configure Targeted network search</source>
        <translation>IPアドレス指定検索の設定</translation>
    </message>
    <message>
        <source>Full IP address search list:</source>
        <translation>検索するIPアドレスの一覧（展開後）：</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>一覧をクリア</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Error: Address format error on item %1</source>
        <translation>エラー：%1番目の項目のアドレス形式が正しくありません</translation>
    </message>
    <message>
        <source>Error: Maximum number of addresses exceeded on line %1</source>
        <translation>エラー：%1行目でアドレス数の上限を超えました</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;To scan for displays that may be located on another LAN segment or switch, and not normally accessible using the search function, enter a list of IPv4 addresses to specifically check below.&lt;/p&gt;&lt;ul style=&quot;margin-top: 0px; margin-bottom: 0px; margin-left: 0px; margin-right: 0px; -qt-list-indent: 1;&quot;&gt;&lt;li style=&quot; margin-top:12px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Enter individual addresses in the format &amp;quot;&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.x&lt;/span&gt;&amp;quot;. &lt;/li&gt;&lt;li style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Add a range of IP addresses from .1 to .254 using a wildcard as the last octet in the format &amp;quot;&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.*&lt;/span&gt;&amp;quot;. &lt;/li&gt;&lt;li style=&quot; margin-top:0px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Add a range of IP addresses using the format &amp;quot;&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.x - x.x.x.x&lt;/span&gt;&amp;quot; or &amp;quot;&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.x - x&lt;/span&gt;&amp;quot;. &lt;/li&gt;&lt;/ul&gt;&lt;p&gt;The maximum number of addresses allowed is 4096.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;別のLANセグメントやスイッチの先にあり、通常の検索では見つからないディスプレイを探すには、確認するIPv4アドレスを下の欄に入力してください。&lt;/p&gt;&lt;ul style=&quot;margin-top: 0px; margin-bottom: 0px; margin-left: 0px; margin-right: 0px; -qt-list-indent: 1;&quot;&gt;&lt;li style=&quot; margin-top:12px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;個別のアドレスは「&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.x&lt;/span&gt;」の形式で入力します。&lt;/li&gt;&lt;li style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;最後のオクテットをワイルドカードにした「&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.*&lt;/span&gt;」の形式で、.1～.254のアドレス範囲を追加できます。&lt;/li&gt;&lt;li style=&quot; margin-top:0px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;「&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.x - x.x.x.x&lt;/span&gt;」または「&lt;span style=&quot; font-weight:700;&quot;&gt;x.x.x.x - x&lt;/span&gt;」の形式でアドレス範囲を追加できます。&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;指定できるアドレスは最大4096個です。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>ApplicationUpdateCheck</name>
    <message>
        <source>%1. %2&lt;br&gt;</source>
        <comment>1=counter for fw change list 2=text for change information</comment>
        <translation>%1. %2&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;br&gt;The following changes have been made in this version:&lt;br&gt;%1&lt;br&gt;</source>
        <translation>&lt;br&gt;このバージョンでの変更点は次のとおりです：&lt;br&gt;%1&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;A newer version %1 is &lt;a href=&quot;%2&quot;&gt;available for download&lt;/a&gt;.%3&lt;/html&gt;</source>
        <comment>1=latest version 2=URL link 3=changes list</comment>
        <translation>&lt;html&gt;新しいバージョン%1を&lt;a href=&quot;%2&quot;&gt;ダウンロードできます&lt;/a&gt;。%3&lt;/html&gt;</translation>
    </message>
    <message>
        <source>No newer updates are available. You are using the latest version.</source>
        <translation>新しい更新はありません。最新のバージョンを使用しています。</translation>
    </message>
    <message>
        <source>Error: Unable to retrieve latest version information.</source>
        <translation>エラー：最新バージョンの情報を取得できません。</translation>
    </message>
</context>
<context>
    <name>ArbenixWindow</name>
    <message>
        <source>Arbenix</source>
        <translation>Arbenix</translation>
    </message>
    <message>
        <source>Detected Display List</source>
        <translation>検出されたディスプレイ</translation>
    </message>
    <message>
        <source>Deselect all</source>
        <translation>すべて選択解除</translation>
    </message>
    <message>
        <source>Broadcast search LAN interface:</source>
        <translation>ブロードキャスト検索のLANインターフェイス：</translation>
    </message>
    <message>
        <source>Search network for displays </source>
        <translation>ネットワーク上のディスプレイを検索 </translation>
    </message>
    <message>
        <source>Update firmware via LAN</source>
        <translation>LAN経由でファームウェアを更新</translation>
    </message>
    <message>
        <source>Create firmware USB drive for selected display...</source>
        <translation>選択したディスプレイのファームウェアUSBドライブを作成...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>ツール(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Search network for displays</source>
        <translation>ネットワーク上のディスプレイを検索(&amp;S)</translation>
    </message>
    <message>
        <source>Refresh display information</source>
        <translation>ディスプレイ情報を再取得</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>デバッグ</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了(&amp;X)</translation>
    </message>
    <message>
        <source>Broadcast search</source>
        <translation>ブロードキャスト検索</translation>
    </message>
    <message>
        <source>Searches for displays on this network segment using UDP Broadcast</source>
        <translation>UDPブロードキャストで、このネットワークセグメント上のディスプレイを検索します</translation>
    </message>
    <message>
        <source>Targeted search</source>
        <translation>IPアドレス指定検索</translation>
    </message>
    <message>
        <source>Searches for displays at specific IP addresses</source>
        <translation>指定したIPアドレスのディスプレイを検索します</translation>
    </message>
    <message>
        <source>&amp;Configure Targeted search...</source>
        <translation>IPアドレス指定検索の設定(&amp;C)...</translation>
    </message>
    <message>
        <source>Create firmware &amp;USB drive by model...</source>
        <translation>モデルを指定してファームウェアUSBドライブを作成(&amp;U)...</translation>
    </message>
    <message>
        <source>Download firmware for offline use...</source>
        <translation>オフライン用のファームウェアをダウンロード...</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>選択中のディスプレイ</translation>
    </message>
    <message>
        <source>All</source>
        <translation>すべて</translation>
    </message>
    <message>
        <source>Cancel all queued updates via LAN</source>
        <translation>待機中のLAN更新をすべてキャンセル</translation>
    </message>
    <message>
        <source>Application settings...</source>
        <translation>アプリケーション設定...</translation>
    </message>
    <message>
        <source>Generate file hash info</source>
        <translation>ファイルのハッシュ情報を生成</translation>
    </message>
    <message>
        <source>Clear downloaded firmware files</source>
        <translation>ダウンロードしたファームウェアファイルを削除</translation>
    </message>
    <message>
        <source>Open firmware download folder</source>
        <translation>ファームウェアのダウンロードフォルダーを開く</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>ログ</translation>
    </message>
    <message>
        <source>Show Asset Tag column</source>
        <translation>「資産タグ」列を表示</translation>
    </message>
    <message>
        <source>Show MAC Address column</source>
        <translation>「MACアドレス」列を表示</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>バージョン情報...</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>アプリケーションの更新を確認</translation>
    </message>
    <message>
        <source>View README</source>
        <translation>READMEを表示</translation>
    </message>
    <message>
        <source>Cancel downloads</source>
        <translation>ダウンロードをキャンセル</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Create firmware USB drive for %1 display...</source>
        <comment>1=model name</comment>
        <translation>%1のファームウェアUSBドライブを作成...</translation>
    </message>
    <message>
        <source>Broadcast search</source>
        <comment>search button menu text</comment>
        <translation>ブロードキャスト検索</translation>
    </message>
    <message>
        <source>Targeted search</source>
        <comment>search button menu text</comment>
        <translation>IPアドレス指定検索</translation>
    </message>
    <message>
        <source>Firmware update is in progress.

Are you sure you want to quit?</source>
        <translation>ファームウェアを更新中です。

終了してもよろしいですか？</translation>
    </message>
    <message>
        <source>Open File Location</source>
        <translation>ファイルの場所を開く</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <translation>ファイルが存在しません</translation>
    </message>
    <message>
        <source>Unable to open file location</source>
        <translation>ファイルの場所を開けません</translation>
    </message>
    <message>
        <source>Firmware database version: %1&lt;br&gt;</source>
        <translation>ファームウェアデータベースのバージョン：%1&lt;br&gt;</translation>
    </message>
    <message>
        <source>Unable to open README file.</source>
        <translation>READMEファイルを開けません。</translation>
    </message>
    <message>
        <source>Downloaded %1 firmware definitions</source>
        <translation>%1件のファームウェア定義をダウンロードしました</translation>
    </message>
    <message>
        <source>%1 local file firmware definitions</source>
        <translation>ローカルファイルのファームウェア定義：%1件</translation>
    </message>
    <message>
        <source>Error %1 downloading firmware definitions. Check Internet connection and restart.</source>
        <translation>ファームウェア定義のダウンロードでエラー%1が発生しました。インターネット接続を確認して、再起動してください。</translation>
    </message>
    <message>
        <source>Updating firmware on %1 display(s) via LAN. %2 display(s) are queued.</source>
        <translation>LAN経由で%1台のディスプレイのファームウェアを更新しています。%2台が待機中です。</translation>
    </message>
    <message>
        <source> Total estimated time remaining: %1:%2</source>
        <comment>1=minutes 2=seconds</comment>
        <translation> 全体の残り時間（目安）：%1:%2</translation>
    </message>
    <message>
        <source>Update finished</source>
        <translation>更新が終了しました</translation>
    </message>
    <message>
        <source>&amp;Theme</source>
        <translation>テーマ(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;System</source>
        <translation>システム(&amp;S)</translation>
    </message>
    <message>
        <source>Follows the desktop&apos;s light or dark appearance</source>
        <translation>デスクトップのライト／ダークの外観に合わせます</translation>
    </message>
    <message>
        <source>&amp;Light</source>
        <translation>ライト(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Dark</source>
        <translation>ダーク(&amp;D)</translation>
    </message>
    <message>
        <source>A USB drive can be created when no search, download or update is running.</source>
        <translation>USBドライブは、検索・ダウンロード・更新が実行されていないときに作成できます。</translation>
    </message>
    <message>
        <source>Cancel running updates via LAN...</source>
        <translation>実行中のLAN更新をキャンセル...</translation>
    </message>
    <message>
        <source>A running update can be cancelled only until the display starts writing the new firmware. After that point it cannot be cancelled and runs to its end.</source>
        <translation>実行中の更新は、ディスプレイが新しいファームウェアの書き込みを始めるまでキャンセルできます。それ以降はキャンセルできず、最後まで実行されます。</translation>
    </message>
    <message>
        <source>None of the %1 running update(s) can be cancelled now.</source>
        <comment>1=number of displays</comment>
        <translation>実行中の%1件の更新は、いずれも今はキャンセルできません。</translation>
    </message>
    <message>
        <source>%1 running update(s) can be cancelled now.</source>
        <comment>1=number of displays</comment>
        <translation>実行中の更新のうち%1件を今キャンセルできます。</translation>
    </message>
    <message>
        <source>%1 display(s) are already writing firmware and will finish.</source>
        <comment>1=number of displays</comment>
        <translation>%1台のディスプレイはすでにファームウェアを書き込んでおり、最後まで実行されます。</translation>
    </message>
    <message>
        <source>Cancel these updates?</source>
        <translation>これらの更新をキャンセルしますか？</translation>
    </message>
    <message>
        <source>Open log folder</source>
        <translation>ログフォルダーを開く</translation>
    </message>
    <message>
        <source>Untick them</source>
        <translation>チェックを外す</translation>
    </message>
    <message>
        <source>Open report</source>
        <translation>レポートを開く</translation>
    </message>
    <message>
        <source>The run report could not be written: %1</source>
        <translation>実行レポートを書き込めませんでした：%1</translation>
    </message>
    <message>
        <source>Show failed</source>
        <translation>失敗を表示</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>履歴...</translation>
    </message>
    <message>
        <source>%1 display(s), %2 at once</source>
        <translation>%1台、同時に%2台</translation>
    </message>
    <message>
        <source>No program to open the report is set up on this desktop. Its path has been copied to the clipboard:
%1</source>
        <translation>このデスクトップにはレポートを開くプログラムが設定されていません。パスをクリップボードにコピーしました：
%1</translation>
    </message>
    <message>
        <source>The run report was saved as:
%1</source>
        <translation>実行レポートを保存しました：
%1</translation>
    </message>
    <message numerus="yes">
        <source>Updating firmware on %n display(s) via LAN.</source>
        <translation>
            <numerusform>LAN経由で%n台のディスプレイのファームウェアを更新しています。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n display(s) are queued.</source>
        <translation>
            <numerusform>%n台が待機中です。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n display(s) are waiting for their restart and re-read.</source>
        <translation>
            <numerusform>%n台が再起動と再読み込みを待っています。</numerusform>
        </translation>
    </message>
    <message>
        <source>Update finished: %1</source>
        <comment>1=what the run did, e.g. 3 updated and verified</comment>
        <translation>更新が終了しました：%1</translation>
    </message>
</context>
<context>
    <name>CliRunner</name>
    <message>
        <source>no writable data folder for the firmware cache; give one with --data-dir</source>
        <translation>ファームウェアキャッシュ用の書き込み可能なデータフォルダーがありません。--data-dirで指定してください</translation>
    </message>
    <message>
        <source>cannot make the firmware folder &quot;%1&quot;</source>
        <translation>ファームウェアフォルダー「%1」を作成できません</translation>
    </message>
    <message>
        <source>the firmware folder &quot;%1&quot; is not writable</source>
        <translation>ファームウェアフォルダー「%1」に書き込めません</translation>
    </message>
    <message>
        <source>the local catalog copy &quot;%1&quot; cannot be used; downloading the catalog</source>
        <translation>ローカルのカタログのコピー「%1」は使用できません。カタログをダウンロードします</translation>
    </message>
    <message>
        <source>interrupted while loading the catalog</source>
        <translation>カタログの読み込み中に中断しました</translation>
    </message>
    <message>
        <source>no firmware catalog: the catalog server could not be reached (%1) and there is no usable local copy</source>
        <translation>ファームウェアカタログがありません：カタログサーバー（%1）に接続できず、使用できるローカルのコピーもありません</translation>
    </message>
    <message>
        <source>no usable LAN interface &quot;%1&quot; (up, with an IPv4 broadcast address); there are: %2</source>
        <translation>使用できるLANインターフェース「%1」（有効で、IPv4ブロードキャストアドレスを持つもの）がありません。あるのは：%2</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>the search could not start (UDP port 5320 busy or nothing to send to)</source>
        <translation>検索を開始できませんでした（UDPポート5320が使用中か、送信先がありません）</translation>
    </message>
    <message>
        <source>the search time-out was reached; displays still being queried are listed with what is known</source>
        <translation>検索の制限時間に達しました。問い合わせ中のディスプレイは、わかっている情報で一覧に表示します</translation>
    </message>
    <message>
        <source>%1: already in the cache and verified</source>
        <translation>%1：キャッシュにあり、検証済みです</translation>
    </message>
    <message>
        <source>%1: downloaded and verified</source>
        <translation>%1：ダウンロードして検証しました</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>no display found has firmware in the catalog</source>
        <translation>見つかったディスプレイのファームウェアはカタログにありません</translation>
    </message>
    <message>
        <source>unknown model &quot;%1&quot;: the catalog has no release for it</source>
        <translation>不明なモデル「%1」：カタログにリリースがありません</translation>
    </message>
    <message>
        <source>the report &quot;%1&quot; cannot be written</source>
        <translation>レポート「%1」を書き込めません</translation>
    </message>
    <message>
        <source>nothing was changed: add --yes to update these %1 display(s)</source>
        <translation>何も変更していません：これら%1台のディスプレイを更新するには--yesを付けてください</translation>
    </message>
    <message>
        <source>%1 of %2 display(s) updated and verified</source>
        <translation>%2台中%1台のディスプレイを更新して検証しました</translation>
    </message>
    <message>
        <source>no release of &quot;%1&quot; fits the region and variant given (regions: %2; variants: %3)</source>
        <translation>指定した地域とバリエーションに合う「%1」のリリースはありません（地域：%2、バリエーション：%3）</translation>
    </message>
    <message>
        <source>the release for &quot;%1&quot; cannot be installed from a USB drive</source>
        <translation>「%1」のリリースはUSBドライブからインストールできません</translation>
    </message>
    <message>
        <source>cannot make the folder &quot;%1&quot;</source>
        <translation>フォルダー「%1」を作成できません</translation>
    </message>
    <message>
        <source>the folder &quot;%1&quot; is not writable</source>
        <translation>フォルダー「%1」に書き込めません</translation>
    </message>
    <message>
        <source>written and verified: %1</source>
        <translation>書き込んで検証しました：%1</translation>
    </message>
    <message>
        <source>run report: %1 and %2</source>
        <translation>実行レポート：%1と%2</translation>
    </message>
    <message>
        <source>interrupted: no further display is started; running updates finish and are re-read (press Ctrl-C again to cancel the updates that have not started writing firmware)</source>
        <translation>中断しました：これ以上ディスプレイを開始しません。実行中の更新は最後まで行い、再読み取りします（ファームウェアの書き込みを始めていない更新を取り消すには、もう一度Ctrl-Cを押してください）</translation>
    </message>
    <message>
        <source>interrupted: stopping</source>
        <translation>中断しました：停止しています</translation>
    </message>
    <message>
        <source>interrupted again: cancelling the updates that may still be cancelled; a display that is writing firmware is never cut off and runs to its end</source>
        <translation>再度中断しました：まだ取り消せる更新を取り消します。ファームウェアを書き込み中のディスプレイは中断せず、最後まで実行します</translation>
    </message>
    <message>
        <source>interrupted again: already stopping</source>
        <translation>再度中断しました：すでに停止しています</translation>
    </message>
    <message>
        <source>no firmware catalog (%1 could not be reached and there is no usable local copy): the displays are listed with availability &quot;unknown&quot;</source>
        <translation>ファームウェアカタログがありません（%1に接続できず、使用できるローカルコピーもありません）：ディスプレイは入手可否「unknown」で一覧表示します</translation>
    </message>
    <message>
        <source>no display found</source>
        <translation>ディスプレイが見つかりません</translation>
    </message>
    <message>
        <source>newer firmware in the catalog: %1 (the display runs %2)</source>
        <translation>カタログに新しいファームウェアがあります：%1（ディスプレイは%2）</translation>
    </message>
    <message>
        <source>--reinstall: %1 is written again (the display runs %2)</source>
        <translation>--reinstall：%1を再度書き込みます（ディスプレイは%2）</translation>
    </message>
    <message>
        <source>not named by --model or --serial</source>
        <translation>--modelまたは--serialで指定されていません</translation>
    </message>
    <message>
        <source>up to date (--reinstall writes it again)</source>
        <translation>最新です（--reinstallで再度書き込みます）</translation>
    </message>
    <message>
        <source>%1 (--reinstall writes the catalog&apos;s version)</source>
        <translation>%1（--reinstallでカタログのバージョンを書き込みます）</translation>
    </message>
    <message>
        <source>no LAN update for this display</source>
        <translation>このディスプレイにはLAN経由の更新がありません</translation>
    </message>
    <message>
        <source>no display found matches --model or --serial</source>
        <translation>--modelまたは--serialに一致するディスプレイが見つかりません</translation>
    </message>
    <message>
        <source>nothing to do: no display needs an update</source>
        <translation>実行することはありません：更新が必要なディスプレイはありません</translation>
    </message>
    <message>
        <source>%1: not updated: %2</source>
        <translation>%1：更新していません：%2</translation>
    </message>
    <message>
        <source>%1: no further display is started; running updates finish</source>
        <translation>%1：これ以上ディスプレイを開始しません。実行中の更新は最後まで行います</translation>
    </message>
    <message>
        <source>cancelled %1 running update(s) that had not started writing firmware and the re-reads still waiting; %2 display(s) writing firmware run to their end</source>
        <translation>ファームウェアの書き込みを始めていない実行中の更新%1件と待機中の再読み取りを取り消しました。ファームウェアを書き込み中の%2台は最後まで実行します</translation>
    </message>
    <message>
        <source>%1 display(s), %2 at once</source>
        <translation>%1台、同時に%2台</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Lists the releases of the firmware catalog: the local copy, or the server&apos;s copy downloaded and saved when there is none or --refresh is given.</source>
        <translation>ファームウェアカタログのリリースを一覧表示します。ローカルのコピーを使い、コピーがないか--refreshを指定した場合はサーバーからダウンロードして保存します。</translation>
    </message>
    <message>
        <source>Downloads the firmware of the given models, or of the displays found, into the firmware cache and verifies it against the catalog.</source>
        <translation>指定したモデル、または見つかったディスプレイのファームウェアをファームウェアキャッシュにダウンロードし、カタログと照合して検証します。</translation>
    </message>
    <message>
        <source>Writes the files a USB drive needs to update a display of the given model into DIR and verifies them.</source>
        <translation>指定したモデルのディスプレイをUSBドライブで更新するためのファイルをDIRに書き込み、検証します。</translation>
    </message>
    <message>
        <source>Usage: arbenix-cli &lt;command&gt; [options]</source>
        <translation>使い方：arbenix-cli &lt;command&gt; [options]</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>コマンド：</translation>
    </message>
    <message>
        <source>--targets: cannot read the address list file &quot;%1&quot;</source>
        <translation>--targets：アドレス一覧のファイル「%1」を読み取れません</translation>
    </message>
    <message>
        <source>--targets: the list holds no address</source>
        <translation>--targets：一覧にアドレスがありません</translation>
    </message>
    <message>
        <source>no command given; try arbenix-cli --help</source>
        <translation>コマンドが指定されていません。arbenix-cli --helpを参照してください</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;; try arbenix-cli --help</source>
        <translation>不明なコマンド「%1」です。arbenix-cli --helpを参照してください</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>このヘルプを表示します。</translation>
    </message>
    <message>
        <source>Folder of the firmware cache and the catalog copy.</source>
        <translation>ファームウェアキャッシュとカタログのコピーのフォルダー。</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>DIR</translation>
    </message>
    <message>
        <source>FORMAT</source>
        <translation>FORMAT</translation>
    </message>
    <message>
        <source>Broadcast search on this LAN interface.</source>
        <translation>このLANインターフェースでブロードキャスト検索します。</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>Targeted search of these addresses (a.b.c.d, a.b.c.*, a.b.c.d - e, separated by commas), or of the list in FILE.</source>
        <translation>これらのアドレス（a.b.c.d、a.b.c.*、a.b.c.d - e をコンマで区切る）またはFILEの一覧をIPアドレス指定検索します。</translation>
    </message>
    <message>
        <source>LIST|@FILE</source>
        <translation>LIST|@FILE</translation>
    </message>
    <message>
        <source>Longest time for the search and the queries, in seconds.</source>
        <translation>検索と問い合わせにかける最長の時間（秒）。</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>Download the catalog even when a local copy exists.</source>
        <translation>ローカルのコピーがあってもカタログをダウンロードします。</translation>
    </message>
    <message>
        <source>Model name (may be repeated).</source>
        <translation>モデル名（複数指定可）。</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Download the firmware of the displays found.</source>
        <translation>見つかったディスプレイのファームウェアをダウンロードします。</translation>
    </message>
    <message>
        <source>Only the display with this serial number (may be repeated).</source>
        <translation>このシリアル番号のディスプレイのみ（複数指定可）。</translation>
    </message>
    <message>
        <source>Displays updated at the same time (1 to 20).</source>
        <translation>同時に更新するディスプレイの台数（1～20）。</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>Accept the cautions and start the update.</source>
        <translation>注意事項に同意して更新を開始します。</translation>
    </message>
    <message>
        <source>Region of the release.</source>
        <translation>リリースの地域。</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>Variant of the release.</source>
        <translation>リリースのバリエーション。</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Folder to write the USB drive&apos;s files into.</source>
        <translation>USBドライブ用のファイルを書き込むフォルダー。</translation>
    </message>
    <message>
        <source>Usage: arbenix-cli %1</source>
        <translation>使い方：arbenix-cli %1</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>予期しない引数「%1」</translation>
    </message>
    <message>
        <source>--data-dir needs a folder</source>
        <translation>--data-dirにはフォルダーが必要です</translation>
    </message>
    <message>
        <source>--format given more than once</source>
        <translation>--formatが複数回指定されています</translation>
    </message>
    <message>
        <source>unknown --format &quot;%1&quot; (table, csv or json)</source>
        <translation>不明な--format「%1」です（table、csv、json）</translation>
    </message>
    <message>
        <source>give either --interface or --targets, not both</source>
        <translation>--interfaceか--targetsのどちらか一方を指定してください</translation>
    </message>
    <message>
        <source>say where to look: --interface NAME (broadcast search on that interface) or --targets LIST|@FILE; nothing is broadcast unless asked for</source>
        <translation>検索先を指定してください：--interface NAME（そのインターフェースでブロードキャスト検索）または--targets LIST|@FILE。指定しない限りブロードキャストは送信しません</translation>
    </message>
    <message>
        <source>--interface and --targets may be given once</source>
        <translation>--interfaceと--targetsは1回だけ指定できます</translation>
    </message>
    <message>
        <source>--interface needs a name</source>
        <translation>--interfaceには名前が必要です</translation>
    </message>
    <message>
        <source>--interface and --targets go with --for-discovered</source>
        <translation>--interfaceと--targetsは--for-discoveredと一緒に指定します</translation>
    </message>
    <message>
        <source>--timeout must be a number of seconds from 1 to 3600</source>
        <translation>--timeoutは1～3600の秒数で指定してください</translation>
    </message>
    <message>
        <source>--model needs a model name</source>
        <translation>--modelにはモデル名が必要です</translation>
    </message>
    <message>
        <source>--report needs a file name</source>
        <translation>--reportにはファイル名が必要です</translation>
    </message>
    <message>
        <source>--limit must be a number from 1 to 20</source>
        <translation>--limitは1～20の数値で指定してください</translation>
    </message>
    <message>
        <source>give either --model M or --for-discovered</source>
        <translation>--model Mか--for-discoveredのどちらかを指定してください</translation>
    </message>
    <message>
        <source>give one --model</source>
        <translation>--modelを1つ指定してください</translation>
    </message>
    <message>
        <source>give the folder to write into with --to DIR</source>
        <translation>書き込み先のフォルダーを--to DIRで指定してください</translation>
    </message>
    <message>
        <source>Finds the displays on one LAN interface (broadcast search) or at the given addresses, queries each one over the control protocol and lists them with the firmware the catalog offers. Without a catalog the displays are listed with availability &quot;unknown&quot;.</source>
        <translation>1つのLANインターフェイス（ブロードキャスト検索）または指定したアドレスでディスプレイを探し、制御プロトコルで各ディスプレイに問い合わせ、カタログのファームウェアとともに一覧表示します。カタログがない場合、入手可否は「unknown」と表示します。</translation>
    </message>
    <message>
        <source>Updates the firmware of the displays found over the LAN that run an older version than the catalog&apos;s. Without --yes it prints the plan as data (one record per display: what would happen, why, and in which stage) and changes nothing. A display that already runs the catalog&apos;s version is rewritten only with --reinstall, also when it is named with --model or --serial. Displays that do not answer, whose update address cannot be reached, that are not powered on or whose web server is off are refused, each with its reason, as the window refuses them. The run is staged: the displays of the first stage (--first-stage, by default 1 when the run holds more than 3 displays; 0 turns it off) must end verified before the rest start, and after --max-failures failed, mismatched or unverified displays (default 3; 0 never stops) no further display starts.</source>
        <translation>見つかったディスプレイのうち、カタログより古いバージョンを実行しているもののファームウェアをLAN経由で更新します。--yesを付けないと、計画をデータとして出力し（ディスプレイごとに1件：何が行われるか、その理由、ステージ）、何も変更しません。カタログのバージョンをすでに実行しているディスプレイは、--modelや--serialで指定した場合も、--reinstallを付けたときだけ書き換えます。応答しない、更新用アドレスに接続できない、電源がオンでない、またはWebサーバーがオフのディスプレイは、ウィンドウと同じく理由を示して除外します。実行は段階的に行います：第1ステージのディスプレイ（--first-stage、既定では3台を超える場合に1台、0で無効）が検証済みで終わるまで残りは開始せず、失敗・不一致・未検証のディスプレイが--max-failures台（既定3、0で停止しない）に達すると、それ以降のディスプレイは開始しません。</translation>
    </message>
    <message>
        <source>Output: table, csv or json. json is JSON Lines: one JSON object per line, each with a &quot;record&quot; field (&quot;display&quot;, &quot;release&quot;, &quot;plan&quot;, &quot;progress&quot;, &quot;result&quot;, &quot;summary&quot;). Data goes to stdout in exactly this format; progress, notes and errors go to stderr (with json, progress and plan are records of their own on stdout).</source>
        <translation>出力：table、csvまたはjson。jsonはJSON Lines形式です：1行に1つのJSONオブジェクトで、それぞれ&quot;record&quot;フィールド（&quot;display&quot;、&quot;release&quot;、&quot;plan&quot;、&quot;progress&quot;、&quot;result&quot;、&quot;summary&quot;）を持ちます。データはこの形式のとおりに標準出力へ、進行状況・メモ・エラーは標準エラー出力へ出力します（jsonでは進行状況と計画も標準出力のレコードになります）。</translation>
    </message>
    <message>
        <source>Every command takes --data-dir DIR (the folder of the firmware cache and the catalog copy), -q (only errors on stderr), -v (the application&apos;s trace on stderr too) and --help; arbenix-cli --version prints the version.</source>
        <translation>どのコマンドも--data-dir DIR（ファームウェアキャッシュとカタログのコピーのフォルダー）、-q（標準エラー出力にはエラーのみ）、-v（アプリケーションのトレースも標準エラー出力へ）および--helpを受け付けます。arbenix-cli --versionはバージョンを出力します。</translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation>終了ステータス：</translation>
    </message>
    <message>
        <source>everything asked for was done (every update verified)</source>
        <translation>指定したことをすべて完了しました（すべての更新を検証済み）</translation>
    </message>
    <message>
        <source>a display failed or was refused, or the rollout stopped</source>
        <translation>ディスプレイが失敗したか除外された、またはロールアウトが停止しました</translation>
    </message>
    <message>
        <source>bad arguments or a set-up error (no catalog, unwritable folder or report)</source>
        <translation>引数の誤りまたは準備のエラー（カタログがない、フォルダーやレポートに書き込めない）</translation>
    </message>
    <message>
        <source>nothing to do or nothing matched (no display found, none needs an update)</source>
        <translation>実行することがない、または一致するものがない（ディスプレイが見つからない、更新が必要なものがない）</translation>
    </message>
    <message>
        <source>interrupted (Ctrl-C, SIGTERM); the report says which displays were not started</source>
        <translation>中断しました（Ctrl-C、SIGTERM）。開始しなかったディスプレイはレポートに記載します</translation>
    </message>
    <message>
        <source>Prints the version.</source>
        <translation>バージョンを出力します。</translation>
    </message>
    <message>
        <source>Only errors on stderr (no progress, plan or notes).</source>
        <translation>標準エラー出力にはエラーのみ（進行状況・計画・メモなし）。</translation>
    </message>
    <message>
        <source>The application&apos;s trace on stderr too.</source>
        <translation>アプリケーションのトレースも標準エラー出力へ出力します。</translation>
    </message>
    <message>
        <source>Only displays whose firmware is older than the catalog&apos;s (the default).</source>
        <translation>ファームウェアがカタログより古いディスプレイのみ（既定）。</translation>
    </message>
    <message>
        <source>Also rewrite displays that already run the catalog&apos;s version.</source>
        <translation>カタログのバージョンをすでに実行しているディスプレイも書き換えます。</translation>
    </message>
    <message>
        <source>Displays in the first stage, which must end verified before the rest start (0 none; default: the setting, 1 when more than 3 displays).</source>
        <translation>第1ステージのディスプレイ数。残りはこれらが検証済みで終わってから開始します（0はなし。既定：設定値、3台を超える場合は1台）。</translation>
    </message>
    <message>
        <source>No further display starts after K failed, mismatched or unverified displays (0 never stops; default: the setting, 3).</source>
        <translation>失敗・不一致・未検証のディスプレイがK台に達すると、それ以降のディスプレイは開始しません（0は停止しない。既定：設定値、3）。</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>Write the run report as BASE.csv and BASE.json (a name ending in .csv or .json gives the same pair).</source>
        <translation>実行レポートをBASE.csvとBASE.jsonに書き込みます（.csvまたは.jsonで終わる名前でも同じ組になります）。</translation>
    </message>
    <message>
        <source>BASE</source>
        <translation>BASE</translation>
    </message>
    <message>
        <source>give either -q or -v, not both</source>
        <translation>-qと-vはどちらか一方を指定してください</translation>
    </message>
    <message>
        <source>give either --reinstall or --only-outdated, not both</source>
        <translation>--reinstallと--only-outdatedはどちらか一方を指定してください</translation>
    </message>
    <message>
        <source>--report takes a base name: BASE.csv and BASE.json are written; &quot;%1&quot; ends in &quot;.%2&quot;, which it would not honour</source>
        <translation>--reportには基本名を指定します：BASE.csvとBASE.jsonを書き込みます。「%1」は「.%2」で終わっていますが、この拡張子には対応しません</translation>
    </message>
    <message>
        <source>--first-stage must be a number from 0 to 100</source>
        <translation>--first-stageには0から100の数値を指定してください</translation>
    </message>
    <message>
        <source>--max-failures must be a number from 0 to 1000</source>
        <translation>--max-failuresには0から1000の数値を指定してください</translation>
    </message>
</context>
<context>
    <name>ConfirmationText</name>
    <message>
        <source>&lt;br&gt;&lt;b&gt;Are you sure you want to proceed?&lt;/b&gt;</source>
        <translation>&lt;br&gt;&lt;b&gt;続行してもよろしいですか？&lt;/b&gt;</translation>
    </message>
    <message>
        <source>First stage: %1.</source>
        <comment>1=numbers of the displays in the list</comment>
        <translation>第1ステージ：%1。</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;b&gt;Staged rollout:&lt;/b&gt; %1&lt;br&gt;</source>
        <comment>1=stages and stop rule</comment>
        <translation>&lt;br&gt;&lt;b&gt;段階的ロールアウト：&lt;/b&gt;%1&lt;br&gt;</translation>
    </message>
    <message>
        <source>See note 1. </source>
        <translation>注1を参照。 </translation>
    </message>
    <message>
        <source>See note 2. </source>
        <translation>注2を参照。 </translation>
    </message>
    <message>
        <source>Current setting is &amp;quot;%1&amp;quot;.</source>
        <comment>1=text of power save mode</comment>
        <translation>現在の設定は「%1」です。</translation>
    </message>
    <message>
        <source>Auto Standby</source>
        <translation>自動スタンバイ</translation>
    </message>
    <message>
        <source>Auto Power Save</source>
        <translation>自動省電力</translation>
    </message>
    <message>
        <source>See note 3. </source>
        <translation>注3を参照。 </translation>
    </message>
    <message>
        <source>The firmware on the following %1 display(s) is about to be updated.&lt;br&gt;</source>
        <comment>1=number of displays</comment>
        <translation>次の%1台のディスプレイのファームウェアを更新します。&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;table table border=&quot;1&quot; cellpadding=&quot;5&quot; cellspacing=&quot;0&quot;&gt;&lt;thead&gt;&lt;tr&gt;&lt;td bgcolor=&quot;%1&quot;&gt;#&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Model&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Serial Number&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Asset Tag&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;IP Address&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Notes&lt;/td&gt;&lt;/tr&gt;&lt;/thead&gt;</source>
        <translation>&lt;table table border=&quot;1&quot; cellpadding=&quot;5&quot; cellspacing=&quot;0&quot;&gt;&lt;thead&gt;&lt;tr&gt;&lt;td bgcolor=&quot;%1&quot;&gt;#&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;モデル&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;シリアル番号&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;資産タグ&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;IPアドレス&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;備考&lt;/td&gt;&lt;/tr&gt;&lt;/thead&gt;</translation>
    </message>
    <message>
        <source>&lt;table table border=&quot;1&quot; cellpadding=&quot;5&quot; cellspacing=&quot;0&quot;&gt;&lt;thead&gt;&lt;tr&gt;&lt;td bgcolor=&quot;%1&quot;&gt;#&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Model&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Serial Number&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;IP Address&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;Notes&lt;/td&gt;&lt;/tr&gt;&lt;/thead&gt;</source>
        <translation>&lt;table table border=&quot;1&quot; cellpadding=&quot;5&quot; cellspacing=&quot;0&quot;&gt;&lt;thead&gt;&lt;tr&gt;&lt;td bgcolor=&quot;%1&quot;&gt;#&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;モデル&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;シリアル番号&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;IPアドレス&lt;/td&gt;&lt;td bgcolor=&quot;%1&quot;&gt;備考&lt;/td&gt;&lt;/tr&gt;&lt;/thead&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Note 1: &lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Display will require a manual AC power cycle after the firmware update is completed.&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;注1：&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアの更新が完了したら、ディスプレイのAC電源を手動で入れ直す必要があります。&lt;/b&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Note 2: The display&apos;s &amp;quot;Power Save Mode&amp;quot; will be automatically changed to &amp;quot;Off&amp;quot; while the firmware update is applied. Please manually change this setting back once the firmware update is completed.&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;注2：ファームウェアの更新を適用する間、ディスプレイの「省電力モード」は自動的に「オフ」に変更されます。更新が完了したら、この設定を手動で元に戻してください。&lt;/b&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Note 3: The display’s &amp;quot;Power Save Mode&amp;quot; will automatically switch to &amp;quot;Normal&amp;quot; prior to applying the firmware update. This change enables the display to communicate fully while in standby. Consequently, the power consumption in standby mode will increase slightly.&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;注3：ファームウェアの更新を適用する前に、ディスプレイの「省電力モード」は自動的に「ノーマル」に切り替わります。これにより、スタンバイ中もディスプレイがすべての通信を行えるようになります。その結果、スタンバイ時の消費電力がわずかに増えます。&lt;/b&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Note 3: Do not remove the video signal from the display during the firmware update process.&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;注3：ファームウェアの更新中は、ディスプレイの映像信号を外さないでください。&lt;/b&gt;&lt;br&gt;</translation>
    </message>
    <message numerus="yes">
        <source>&lt;br&gt;The update process will take at least %n minute(s), during which time the screens will go blank and the displays will be inoperable.&lt;br&gt;</source>
        <translation>
            <numerusform>&lt;br&gt;更新には少なくとも%n分かかります。その間、画面には何も表示されず、ディスプレイは操作できません。&lt;br&gt;</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CreateUSBDriveDialog</name>
    <message>
        <source>Create Firmware USB Drive</source>
        <translation>ファームウェアUSBドライブの作成</translation>
    </message>
    <message>
        <source>Prepares and makes ready the contents of a USB drive for updating the display firmware via USB. Connect a USB drive formatted as indicated below and select &quot;Copy files&quot;. &lt;br&gt;&lt;br&gt;When complete, follow the &quot;USB Update Instructions&quot; tab for using the drive to update the display firmware.</source>
        <translation>USB経由でディスプレイのファームウェアを更新するためのUSBドライブを準備します。下に示す形式でフォーマットされたUSBドライブを接続して、「ファイルをコピー」を選択してください。&lt;br&gt;&lt;br&gt;完了したら、「USB更新の手順」タブの手順に従って、このドライブでディスプレイのファームウェアを更新してください。</translation>
    </message>
    <message>
        <source>Firmware Information</source>
        <translation>ファームウェア情報</translation>
    </message>
    <message>
        <source>Firmware version:</source>
        <translation>ファームウェアのバージョン：</translation>
    </message>
    <message>
        <source>Firmware revision:</source>
        <translation>ファームウェアのリビジョン：</translation>
    </message>
    <message>
        <source>Applicable display models:</source>
        <translation>対象のディスプレイモデル：</translation>
    </message>
    <message>
        <source>Product documentation:</source>
        <translation>製品ドキュメント：</translation>
    </message>
    <message>
        <source>USB drive space required:</source>
        <translation>USBドライブの必要容量：</translation>
    </message>
    <message>
        <source>Date released:</source>
        <translation>リリース日：</translation>
    </message>
    <message>
        <source>Supported USB format(s):</source>
        <translation>対応するUSBフォーマット：</translation>
    </message>
    <message>
        <source>Usage restrictions:</source>
        <translation>使用上の制限：</translation>
    </message>
    <message>
        <source>Revision History</source>
        <translation>改訂履歴</translation>
    </message>
    <message>
        <source>USB update instructions</source>
        <translation>USB更新の手順</translation>
    </message>
    <message>
        <source>Removable USB drives:</source>
        <translation>リムーバブルUSBドライブ：</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Refresh USB drive list&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;USBドライブの一覧を更新&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Copy files</source>
        <translation>ファイルをコピー</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>状態：</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Unknown.</source>
        <comment>if can&apos;t determine file size</comment>
        <translation>不明</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>1=file size 2=units</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>FAT16</source>
        <translation>FAT16</translation>
    </message>
    <message>
        <source>FAT32</source>
        <translation>FAT32</translation>
    </message>
    <message>
        <source>NTFS</source>
        <translation>NTFS</translation>
    </message>
    <message>
        <source>, </source>
        <comment>separator for file systems</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>None</source>
        <comment>no restrictions</comment>
        <translation>なし</translation>
    </message>
    <message>
        <source> </source>
        <comment>separator for region and description</comment>
        <translation> </translation>
    </message>
    <message>
        <source>%1&lt;br&gt;&lt;br&gt;</source>
        <comment>separator for USB instruction steps</comment>
        <translation>%1&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;i&gt;&lt;b&gt;Step %1&lt;/b&gt;&lt;/i&gt;&lt;br&gt;%2&lt;br&gt;&lt;br&gt;</source>
        <comment>1=step count 2=instructions</comment>
        <translation>&lt;i&gt;&lt;b&gt;手順%1&lt;/b&gt;&lt;/i&gt;&lt;br&gt;%2&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>, </source>
        <comment>separator between models</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>No instructions available.</source>
        <translation>手順はありません。</translation>
    </message>
    <message>
        <source>No suitably formatted USB drives found.</source>
        <translation>適切な形式のUSBドライブが見つかりません。</translation>
    </message>
    <message>
        <source>Select a suitably formatted USB drive.</source>
        <translation>適切な形式のUSBドライブを選択してください。</translation>
    </message>
    <message>
        <source>Ready.</source>
        <translation>準備完了。</translation>
    </message>
    <message>
        <source>Existing firmware files on drive %1 will be deleted. Proceed?</source>
        <comment>1=drive name</comment>
        <translation>ドライブ%1にある既存のファームウェアファイルは削除されます。続行しますか？</translation>
    </message>
    <message>
        <source>Copied firmware file(s) to USB drive.</source>
        <translation>ファームウェアファイルをUSBドライブにコピーしました。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;:/resources/warning.svg&quot; width=&quot;16&quot; height=&quot;16&quot;&gt;&lt;font color=&quot;red&quot;&gt; </source>
        <comment>formatting for error message</comment>
        <translation>&lt;img src=&quot;:/resources/warning.svg&quot; width=&quot;16&quot; height=&quot;16&quot;&gt;&lt;font color=&quot;red&quot;&gt; </translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>Error: Unable to create the firmware folder on USB drive.</source>
        <translation>エラー：USBドライブにファームウェアフォルダーを作成できません。</translation>
    </message>
    <message>
        <source>Error: Invalid drive selected.</source>
        <translation>エラー：選択したドライブは無効です。</translation>
    </message>
    <message>
        <source>Error: Unable to copy file(s).</source>
        <translation>エラー：ファイルをコピーできません。</translation>
    </message>
    <message>
        <source>Error: Copied file(s) failed verification.</source>
        <translation>エラー：コピーしたファイルの検証に失敗しました。</translation>
    </message>
    <message>
        <source>Error: Source file(s) missing.</source>
        <translation>エラー：コピー元のファイルがありません。</translation>
    </message>
    <message>
        <source>Error: Unable to delete existing files.</source>
        <translation>エラー：既存のファイルを削除できません。</translation>
    </message>
    <message>
        <source>Error: Not enough free space on USB drive.</source>
        <translation>エラー：USBドライブの空き容量が足りません。</translation>
    </message>
    <message>
        <source>Copying &apos;%1&apos;</source>
        <comment>1=file name</comment>
        <translation>「%1」をコピー中</translation>
    </message>
    <message>
        <source>Verifying &apos;%1&apos;</source>
        <comment>1=file name</comment>
        <translation>「%1」を検証中</translation>
    </message>
    <message>
        <source>Not suitable: this firmware needs a drive formatted as %1</source>
        <translation>使用不可：このファームウェアには%1でフォーマットされたドライブが必要です</translation>
    </message>
</context>
<context>
    <name>DescriptionHtml</name>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Unable to download firmware definitions</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェア定義をダウンロードできません</translation>
    </message>
    <message>
        <source>Check the Internet connection and restart this application.</source>
        <translation>インターネット接続を確認して、このアプリケーションを再起動してください。</translation>
    </message>
    <message>
        <source>Select a row in the table above to see details of a detected display</source>
        <translation>上の表で行を選択すると、検出したディスプレイの詳細が表示されます</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Right-click a row for additional operations and settings.</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 行を右クリックすると、その他の操作や設定を行えます。</translation>
    </message>
    <message>
        <source>Didn&apos;t find a display?</source>
        <translation>ディスプレイが見つかりませんか？</translation>
    </message>
    <message>
        <source>If the display is located on another subnet, or across a VPN, managed switch, or router, use the &lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;&apos;Configure Targeted network search&apos;&lt;/b&gt; function on the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu and enter the IP addresses to search, then use &lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;&apos;Targeted search&apos;&lt;/b&gt;.</source>
        <translation>ディスプレイが別のサブネットにある場合や、VPN、マネージドスイッチ、ルーターの先にある場合は、&lt;b&gt;「ツール」&lt;/b&gt;メニューの&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;「IPアドレス指定検索の設定」&lt;/b&gt;で検索するIPアドレスを入力し、&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;「IPアドレス指定検索」&lt;/b&gt;を実行してください。</translation>
    </message>
    <message>
        <source>Create a firmware USB drive</source>
        <translation>ファームウェアUSBドライブの作成</translation>
    </message>
    <message>
        <source>Create a USB drive with the latest firmware for a supported display model and update it via the display&apos;s USB port. Use &lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt;&lt;b&gt;&apos;Create firmware USB drive by model&apos;&lt;/b&gt; on the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu.</source>
        <translation>対応するディスプレイモデルの最新ファームウェアを入れたUSBドライブを作成し、ディスプレイのUSBポートから更新できます。&lt;b&gt;「ツール」&lt;/b&gt;メニューの&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt;&lt;b&gt;「モデルを指定してファームウェアUSBドライブを作成」&lt;/b&gt;を使用してください。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Newer application needed</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 新しいアプリケーションが必要です</translation>
    </message>
    <message>
        <source>Application build %1 is required to update this display via LAN. Please update this application to the latest version.</source>
        <translation>このディスプレイをLAN経由で更新するには、アプリケーションのビルド%1が必要です。このアプリケーションを最新版に更新してください。</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>更新中...</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; The firmware update is in progress.</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアを更新しています。</translation>
    </message>
    <message>
        <source>Queued...</source>
        <translation>待機中...</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; The firmware update is queued and is waiting for other displays to finish.</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアの更新は待機中です。他のディスプレイの更新が終わるのを待っています。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Waiting for the display to restart</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ディスプレイの再起動を待っています</translation>
    </message>
    <message>
        <source>The display has accepted firmware %1 and is restarting into it. When it answers again, its firmware version is read to confirm the update. Do not switch it off.</source>
        <translation>ディスプレイはファームウェア%1を受け取り、再起動しています。再び応答したらファームウェアのバージョンを読み取って更新を確認します。電源を切らないでください。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Reading the firmware version again</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアのバージョンを再読み込みしています</translation>
    </message>
    <message>
        <source>The display has had time to restart. Its firmware version is being read to confirm that it runs %1.</source>
        <translation>ディスプレイの再起動に必要な時間が経過しました。%1で動作していることを確認するため、ファームウェアのバージョンを読み取っています。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Success</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 成功</translation>
    </message>
    <message>
        <source>The firmware has been updated: after its restart the display reports version %1.</source>
        <translation>ファームウェアを更新しました。再起動後、ディスプレイはバージョン%1を報告しています。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; The update could not be confirmed</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 更新を確認できませんでした</translation>
    </message>
    <message>
        <source>&apos;%1&apos; The display accepted the firmware, but after its restart it did not report the version it was sent. Refresh the display information; if the version stays, update the display again. See the &lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Log output for details.</source>
        <translation>「%1」ディスプレイはファームウェアを受け取りましたが、再起動後に送信したバージョンを報告しませんでした。ディスプレイ情報を再取得し、バージョンが変わらない場合はもう一度更新してください。詳細は&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt;ログ出力を参照してください。</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; The firmware has been successfully updated.</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアは正常に更新されました。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; An error occurred during the firmware update</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアの更新中にエラーが発生しました</translation>
    </message>
    <message>
        <source>&apos;%1&apos; See the &lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Log output for details. Check network connection and display power status, then attempt the firmware update again.</source>
        <translation>「%1」詳しくは&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ログを参照してください。ネットワーク接続とディスプレイの電源状態を確認してから、もう一度ファームウェアを更新してください。</translation>
    </message>
    <message>
        <source>Please login to the display here &lt;a href=&quot;http://%1/&quot;&gt;%1&lt;/a&gt; to unlock it and allow firmware updates, then search the network again or refresh the display information (&lt;img src=&quot;%3&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; right-click the table row, or select from the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu). The USER NAME is the MONITOR NAME (default is &lt;b&gt;&apos;%2&apos;&lt;/b&gt; unless changed).</source>
        <translation>こちら &lt;a href=&quot;http://%1/&quot;&gt;%1&lt;/a&gt; からディスプレイにログインしてロックを解除し、ファームウェアの更新を許可してから、ネットワークを再検索するか、ディスプレイ情報を再取得してください（&lt;img src=&quot;%3&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 表の行を右クリックするか、&lt;b&gt;「ツール」&lt;/b&gt;メニューから選択します）。ユーザー名はモニター名です（変更していなければ&lt;b&gt;「%2」&lt;/b&gt;）。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Error: The display is currently locked</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; エラー：ディスプレイがロックされています</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Error: The IP address for the Firmware update is unreachable</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; エラー：ファームウェア更新用のIPアドレスに到達できません</translation>
    </message>
    <message>
        <source>This can be because:&lt;br&gt;1. The display is currently powered off or is in the process of initializing. Power on the display (click the power icon in the table above and select &lt;b&gt;&apos;Power On&apos;&lt;/b&gt;) and allow a few seconds to initialize, then search the network again.&lt;br&gt;2. The display was powered off when the network was searched. Search the network again.&lt;br&gt;3. The IP address of the &apos;Media Player&apos; (used by the firmware update) is not correctly configured on the display. Please configure the IP address here &lt;a href=&quot;http://%1/&quot;&gt;%1&lt;/a&gt;.</source>
        <translation>次の原因が考えられます：&lt;br&gt;1. ディスプレイの電源が切れているか、起動処理中です。ディスプレイの電源を入れ（上の表の電源アイコンをクリックして&lt;b&gt;「電源オン」&lt;/b&gt;を選択）、起動するまで数秒待ってから、ネットワークを再検索してください。&lt;br&gt;2. ネットワークを検索したときにディスプレイの電源が切れていました。ネットワークを再検索してください。&lt;br&gt;3. ファームウェアの更新に使う「Media Player」のIPアドレスがディスプレイで正しく設定されていません。こちら &lt;a href=&quot;http://%1/&quot;&gt;%1&lt;/a&gt; でIPアドレスを設定してください。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Info: Display information not available while Power is Off</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 情報：電源オフの間はディスプレイ情報を取得できません</translation>
    </message>
    <message>
        <source>This display model requires to be powered on to report all display information. Change the Power State to &lt;b&gt;&apos;On&apos;&lt;/b&gt; and refresh the display information (&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; right-click the table row, or select from the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu).</source>
        <translation>このディスプレイモデルは、電源がオンでないとすべての情報を取得できません。電源状態を&lt;b&gt;「オン」&lt;/b&gt;に変更してから、ディスプレイ情報を再取得してください（&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 表の行を右クリックするか、&lt;b&gt;「ツール」&lt;/b&gt;メニューから選択します）。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Info: Display information not available when using the R-Format command setting</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 情報：コマンド形式がR-Formatの場合はディスプレイ情報を取得できません</translation>
    </message>
    <message>
        <source>This display model requires the &lt;b&gt;&apos;Command Format&apos;&lt;/b&gt; setting on the display to be set to &lt;b&gt;&apos;K-Format&apos;&lt;/b&gt; to use this software. Please make sure the correct &lt;b&gt;&apos;Command Format&apos;&lt;/b&gt; setting is selected on the display.</source>
        <translation>このソフトウェアを使用するには、ディスプレイの&lt;b&gt;「Command Format」&lt;/b&gt;設定を&lt;b&gt;「K-Format」&lt;/b&gt;にする必要があります。ディスプレイで正しい&lt;b&gt;「Command Format」&lt;/b&gt;設定が選択されていることを確認してください。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Error: Power State is Off</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; エラー：電源状態がオフです</translation>
    </message>
    <message>
        <source>To update the firmware, this display must be powered on. Click the &apos;Power State entry in the table to change it to &lt;b&gt;&apos;On&apos;&lt;/b&gt;.</source>
        <translation>ファームウェアを更新するには、ディスプレイの電源がオンである必要があります。表の「電源状態」欄をクリックして&lt;b&gt;「オン」&lt;/b&gt;に変更してください。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; HTTP Server disabled</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; HTTPサーバーが無効です</translation>
    </message>
    <message>
        <source>The &apos;HTTP Server&apos; on the display is currently disabled. This must be enabled to update firmware via LAN. Change the setting on the display via the OSD then search the network again or refresh the display information (&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; right-click the table row and select &lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;&apos;Refresh display information&apos;&lt;/b&gt;, or select from the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu)</source>
        <translation>ディスプレイの「HTTPサーバー」が無効になっています。LAN経由でファームウェアを更新するには、これを有効にする必要があります。ディスプレイのOSDで設定を変更してから、ネットワークを再検索するか、ディスプレイ情報を再取得してください（&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 表の行を右クリックして&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;「ディスプレイ情報を再取得」&lt;/b&gt;を選択するか、&lt;b&gt;「ツール」&lt;/b&gt;メニューから選択します）</translation>
    </message>
    <message>
        <source>Auto Power Save</source>
        <translation>自動省電力</translation>
    </message>
    <message>
        <source>Auto Standby</source>
        <translation>自動スタンバイ</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Info: Manual setting of &lt;b&gt;&apos;Power Save Mode&apos;&lt;/b&gt; required after update</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 情報：更新後に&lt;b&gt;「省電力モード」&lt;/b&gt;の手動設定が必要です</translation>
    </message>
    <message>
        <source>The display&apos;s Power Save Mode is &lt;b&gt;&apos;%1&apos;&lt;/b&gt; and will be automatically changed to &lt;b&gt;&apos;Off&apos;&lt;/b&gt; as the firmware update is applied. Please manually change this setting back once the firmware update is complete (&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; right-click the table row and select the Power Save Mode).</source>
        <translation>ディスプレイの省電力モードは&lt;b&gt;「%1」&lt;/b&gt;ですが、ファームウェアの更新を適用するときに自動的に&lt;b&gt;「オフ」&lt;/b&gt;に変更されます。更新が完了したら、この設定を手動で元に戻してください（&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 表の行を右クリックして省電力モードを選択します）。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Info: Manual AC power cycle required after update</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 情報：更新後にAC電源の手動での入れ直しが必要です</translation>
    </message>
    <message>
        <source>The display will require a manual AC power cycle after the firmware update is complete.</source>
        <translation>ファームウェアの更新が完了したら、ディスプレイのAC電源を手動で入れ直す必要があります。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Info: Manual AC power cycle required to complete the firmware update</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 情報：ファームウェアの更新を完了するには、AC電源の手動での入れ直しが必要です</translation>
    </message>
    <message>
        <source>Please manually cycle the display&apos;s AC power to complete the update process.</source>
        <translation>更新を完了するには、ディスプレイのAC電源を手動で入れ直してください。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Firmware is up to date</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアは最新です</translation>
    </message>
    <message>
        <source>Currently installed firmware version %1 is the latest available. It is not necessary to update the firmware.</source>
        <translation>インストールされているファームウェアのバージョン%1が最新です。ファームウェアを更新する必要はありません。</translation>
    </message>
    <message>
        <source>No firmware available</source>
        <translation>提供中のファームウェアはありません</translation>
    </message>
    <message>
        <source>There is currently no firmware available for this display model.</source>
        <translation>現在、このディスプレイモデル用に提供されているファームウェアはありません。</translation>
    </message>
    <message>
        <source>Unable to compare firmware versions</source>
        <translation>ファームウェアのバージョンを比較できません</translation>
    </message>
    <message>
        <source>The current firmware version cannot be determined.</source>
        <translation>現在のファームウェアのバージョンを特定できません。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Error: Unable to communicate with display</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; エラー：ディスプレイと通信できません</translation>
    </message>
    <message>
        <source>The display may be powered off or is in the process of initializing. Power on the display (click the power icon in the table above and select &lt;b&gt;&apos;Power On&apos;&lt;/b&gt;) and allow a few seconds to initialize, then search the network again or refresh the display information (&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; right-click the table row and select &lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;&apos;Refresh display information&apos;&lt;/b&gt;, or select from the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu)</source>
        <translation>ディスプレイの電源が切れているか、起動処理中の可能性があります。ディスプレイの電源を入れ（上の表の電源アイコンをクリックして&lt;b&gt;「電源オン」&lt;/b&gt;を選択）、起動するまで数秒待ってから、ネットワークを再検索するか、ディスプレイ情報を再取得してください（&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 表の行を右クリックして&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;「ディスプレイ情報を再取得」&lt;/b&gt;を選択するか、&lt;b&gt;「ツール」&lt;/b&gt;メニューから選択します）</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; The firmware version could not be read</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアのバージョンを読み取れませんでした</translation>
    </message>
    <message>
        <source>The display is on and answers, but did not report its firmware version, so it cannot be compared with the available firmware. Try the following:&lt;br&gt;1. Wait a minute for the display to finish starting, then refresh the display information (&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; right-click the table row and select &lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;&apos;Refresh display information&apos;&lt;/b&gt;, or select from the &lt;b&gt;&apos;Tools&apos;&lt;/b&gt; menu).&lt;br&gt;2. Make sure no other control application is connected to the display at the same time, then refresh again.&lt;br&gt;3. Switch the display off and on with its main power switch, wait until it has started, and search the network again.</source>
        <translation>ディスプレイの電源は入っていて応答もありますが、ファームウェアのバージョンが報告されなかったため、提供中のファームウェアと比較できません。次の操作をお試しください：&lt;br&gt;1. ディスプレイの起動が完了するまで1分ほど待ってから、ディスプレイ情報を再取得します（&lt;img src=&quot;%2&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 表の行を右クリックして&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; &lt;b&gt;「ディスプレイ情報を再取得」&lt;/b&gt;を選択するか、&lt;b&gt;「ツール」&lt;/b&gt;メニューから選択します）。&lt;br&gt;2. 同時にほかの制御アプリケーションがディスプレイに接続していないことを確認してから、もう一度再取得します。&lt;br&gt;3. ディスプレイの主電源スイッチで電源を切って入れ直し、起動が完了してからネットワークを再検索します。</translation>
    </message>
    <message>
        <source>New firmware version %1 is available for this display. Currently installed firmware is version %2.</source>
        <translation>このディスプレイ用の新しいファームウェア（バージョン%1）があります。現在インストールされているファームウェアはバージョン%2です。</translation>
    </message>
    <message>
        <source>This display model cannot be updated via LAN. To update it with a USB drive:&lt;br&gt;1. Insert a USB drive into this computer and click &lt;a href=&quot;%1&quot;&gt;&lt;b&gt;&apos;Create firmware USB drive for selected display...&apos;&lt;/b&gt;&lt;/a&gt; (the button below the table). The firmware is downloaded, checked and copied onto the drive.&lt;br&gt;2. Remove the drive safely, plug it into the display&apos;s USB port and follow the instructions on the display&apos;s screen. Do not switch the display off while it updates.&lt;br&gt;3. When the display has restarted, search the network again to check the installed version.</source>
        <translation>このディスプレイモデルはLAN経由では更新できません。USBドライブで更新するには：&lt;br&gt;1. このコンピューターにUSBドライブを挿し、&lt;a href=&quot;%1&quot;&gt;&lt;b&gt;「選択したディスプレイのファームウェアUSBドライブを作成...」&lt;/b&gt;&lt;/a&gt;（表の下のボタン）をクリックします。ファームウェアがダウンロード・確認され、ドライブにコピーされます。&lt;br&gt;2. ドライブを安全に取り外してディスプレイのUSBポートに挿し、ディスプレイの画面の指示に従います。更新中はディスプレイの電源を切らないでください。&lt;br&gt;3. ディスプレイが再起動したら、ネットワークを再検索してインストールされたバージョンを確認します。</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Update via USB drive only</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; USBドライブ経由の更新のみ</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; New firmware %2 available</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 新しいファームウェア%2があります</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Firmware Change List</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; ファームウェアの変更点</translation>
    </message>
    <message>
        <source>All changes from the installed version %1 to the latest version %2:</source>
        <translation>インストール済みのバージョン%1から最新のバージョン%2までのすべての変更点：</translation>
    </message>
    <message>
        <source>Approximate time to update firmware</source>
        <translation>ファームウェア更新の所要時間（目安）</translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <comment>update time in minutes</comment>
        <translation>
            <numerusform>%n分</numerusform>
        </translation>
    </message>
    <message>
        <source>Update via LAN</source>
        <translation>LAN経由の更新</translation>
    </message>
    <message>
        <source>Supported</source>
        <translation>対応</translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation>非対応</translation>
    </message>
    <message>
        <source>Requires manual AC power cycle after LAN update</source>
        <translation>LAN経由の更新後のAC電源の手動入れ直し</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>ManualPowerCycleRequired</comment>
        <translation>必要</translation>
    </message>
    <message>
        <source>No</source>
        <comment>ManualPowerCycleRequired</comment>
        <translation>不要</translation>
    </message>
    <message>
        <source>N/A</source>
        <comment>ManualPowerCycleRequired unknown</comment>
        <translation>該当なし</translation>
    </message>
    <message>
        <source>Update via USB</source>
        <translation>USB経由の更新</translation>
    </message>
    <message>
        <source>Firmware Update Information</source>
        <translation>ファームウェア更新情報</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>更新中</translation>
    </message>
    <message>
        <source>Finished (waiting for restart)</source>
        <translation>完了（再起動待ち）</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Normal operation</source>
        <translation>通常動作</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Firmware Update Power LED sequence</source>
        <translation>ファームウェア更新中の電源LED表示</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>該当なし</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>モデル</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MACアドレス</translation>
    </message>
    <message>
        <source>Main IP address</source>
        <translation>メインIPアドレス</translation>
    </message>
    <message>
        <source>Firmware update IP address</source>
        <translation>ファームウェア更新用IPアドレス</translation>
    </message>
    <message>
        <source>Last update</source>
        <translation>最終更新</translation>
    </message>
    <message>
        <source>Display Information</source>
        <translation>ディスプレイ情報</translation>
    </message>
    <message>
        <source>Component</source>
        <translation>コンポーネント</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>メイン</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>現在</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>最新</translation>
    </message>
    <message>
        <source>Firmware %1</source>
        <translation>ファームウェア%1</translation>
    </message>
    <message>
        <source>Firmware Version Information</source>
        <translation>ファームウェアのバージョン情報</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; Product Documentation</source>
        <translation>&lt;img src=&quot;%1&quot; width=&quot;16&quot; height=&quot;16&quot;&gt; 製品ドキュメント</translation>
    </message>
</context>
<context>
    <name>DisplayListExport</name>
    <message>
        <source>Ticked</source>
        <translation>チェック済み</translation>
    </message>
</context>
<context>
    <name>DisplayListModel</name>
    <message>
        <source>Update</source>
        <comment>action column - update</comment>
        <translation>更新</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <comment>action column - if fw is same</comment>
        <translation>上書き</translation>
    </message>
    <message>
        <source>Version info not available from the display</source>
        <translation>ディスプレイからバージョン情報を取得できません</translation>
    </message>
    <message>
        <source>None available for this model</source>
        <comment>no FW available</comment>
        <translation>このモデル用のファームウェアはありません</translation>
    </message>
    <message>
        <source>Unable to compare versions</source>
        <comment>fw version comparison failed</comment>
        <translation>バージョンを比較できません</translation>
    </message>
    <message>
        <source>Up-to-date</source>
        <translation>最新</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>ダウンロード可能</translation>
    </message>
    <message>
        <source>Download error</source>
        <translation>ダウンロードエラー</translation>
    </message>
    <message>
        <source>%1% Downloading</source>
        <comment>1=download percentage</comment>
        <translation>%1% ダウンロード中</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>ダウンロード済み</translation>
    </message>
    <message>
        <source>New version %1 available</source>
        <comment>1=new version number</comment>
        <translation>新しいバージョン%1があります</translation>
    </message>
    <message>
        <source>New version %1 downloaded</source>
        <comment>1=new version number</comment>
        <translation>新しいバージョン%1をダウンロード済み</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>unable to check fw version</comment>
        <translation>不明</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>アップロード中</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>更新中</translation>
    </message>
    <message>
        <source>Completed: </source>
        <translation>完了： </translation>
    </message>
    <message>
        <source>Updating %1% %2%3</source>
        <comment>1=update percent complete 2=FW name 3=remaining time</comment>
        <translation>更新中 %1% %2%3</translation>
    </message>
    <message>
        <source>Uploading %1% %2%3</source>
        <comment>1=upload percent complete 2=FW name 3=remaining time</comment>
        <translation>アップロード中 %1% %2%3</translation>
    </message>
    <message>
        <source>Uploading %1% %2</source>
        <comment>1=upload percent complete 2=remaining time</comment>
        <translation>アップロード中 %1% %2</translation>
    </message>
    <message>
        <source> Estimated time remaining: %1:%2</source>
        <comment>1=min 2=sec</comment>
        <translation> 残り時間（目安）：%1:%2</translation>
    </message>
    <message>
        <source>Need newer application build %1.</source>
        <translation>アプリケーションのビルド%1以降が必要です。</translation>
    </message>
    <message>
        <source>Error: Display is currently locked.</source>
        <translation>エラー：ディスプレイがロックされています。</translation>
    </message>
    <message>
        <source>Error: Firmware update IP address is unreachable.</source>
        <translation>エラー：ファームウェア更新用IPアドレスに到達できません。</translation>
    </message>
    <message>
        <source>Power On required to report display information.</source>
        <translation>ディスプレイ情報の取得には電源オンが必要です。</translation>
    </message>
    <message>
        <source>Unable to communicate with display.</source>
        <translation>ディスプレイと通信できません。</translation>
    </message>
    <message>
        <source>Power state must be &quot;On&quot; to update firmware.</source>
        <translation>ファームウェアを更新するには電源状態が「オン」である必要があります。</translation>
    </message>
    <message>
        <source>Power Save Mode will be changed to &quot;Off&quot;</source>
        <translation>省電力モードは「オフ」に変更されます</translation>
    </message>
    <message>
        <source>HTTP Server disabled</source>
        <translation>HTTPサーバーが無効です</translation>
    </message>
    <message>
        <source>Firmware updates on legacy models is disabled. See Application settings.</source>
        <translation>旧モデルのファームウェア更新は無効です。アプリケーション設定を参照してください。</translation>
    </message>
    <message>
        <source>Update via USB only</source>
        <translation>USB経由の更新のみ</translation>
    </message>
    <message>
        <source>Success. Please manually cycle the display&apos;s AC power.</source>
        <translation>成功。ディスプレイのAC電源を手動で入れ直してください。</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Power On</source>
        <translation>電源オン</translation>
    </message>
    <message>
        <source>Standby</source>
        <translation>スタンバイ</translation>
    </message>
    <message>
        <source>Suspend</source>
        <translation>サスペンド</translation>
    </message>
    <message>
        <source>Right-click to refresh Display Information or change Power State</source>
        <comment>tool tip</comment>
        <translation>右クリックでディスプレイ情報の再取得や電源状態の変更ができます</translation>
    </message>
    <message>
        <source>Action</source>
        <comment>column title</comment>
        <translation>操作</translation>
    </message>
    <message>
        <source>Model Name</source>
        <comment>column title</comment>
        <translation>モデル名</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <comment>column title</comment>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Asset Tag</source>
        <comment>column title</comment>
        <translation>資産タグ</translation>
    </message>
    <message>
        <source>IP Address</source>
        <comment>column title</comment>
        <translation>IPアドレス</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <comment>column title</comment>
        <translation>MACアドレス</translation>
    </message>
    <message>
        <source>Power State</source>
        <comment>column title</comment>
        <translation>電源状態</translation>
    </message>
    <message>
        <source>Current Firmware</source>
        <comment>column title</comment>
        <translation>現在のファームウェア</translation>
    </message>
    <message>
        <source>Firmware Availability</source>
        <comment>column title</comment>
        <translation>ファームウェアの提供状況</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>column title</comment>
        <translation>ステータス</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>キャンセルされました</translation>
    </message>
</context>
<context>
    <name>DisplayListTools</name>
    <message>
        <source>Export display list…</source>
        <translation>ディスプレイ一覧のエクスポート…</translation>
    </message>
    <message>
        <source>Copy selected rows</source>
        <translation>選択した行をコピー</translation>
    </message>
    <message>
        <source>Tick all that need an update</source>
        <translation>更新が必要なものをすべてチェック</translation>
    </message>
    <message>
        <source>Tick failed</source>
        <translation>失敗したものをチェック</translation>
    </message>
    <message>
        <source>Untick all</source>
        <translation>すべてのチェックを外す</translation>
    </message>
    <message>
        <source>Filter by model, serial, IP address, asset tag, firmware or status</source>
        <translation>モデル、シリアル番号、IPアドレス、資産タグ、ファームウェア、ステータスで絞り込み</translation>
    </message>
    <message>
        <source>Failed only</source>
        <translation>失敗のみ</translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation>%2台中%1台を表示</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSVファイル（*.csv）</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSONファイル（*.json）</translation>
    </message>
    <message>
        <source>Export display list</source>
        <translation>ディスプレイ一覧のエクスポート</translation>
    </message>
    <message>
        <source>The display list could not be written to %1: %2</source>
        <translation>ディスプレイ一覧を%1に書き込めませんでした：%2</translation>
    </message>
    <message>
        <source>Display list exported to %1</source>
        <translation>ディスプレイ一覧を%1にエクスポートしました</translation>
    </message>
    <message>
        <source>(new since %1)</source>
        <translation>（%1以降に新規）</translation>
    </message>
    <message>
        <source>(not seen since %1)</source>
        <translation>（%1以降に未検出）</translation>
    </message>
    <message>
        <source>Show displays</source>
        <translation>表示するディスプレイ</translation>
    </message>
    <message>
        <source>All displays</source>
        <translation>すべてのディスプレイ</translation>
    </message>
    <message>
        <source>New since...</source>
        <translation>指定日以降に新規...</translation>
    </message>
    <message>
        <source>Not seen since...</source>
        <translation>指定日以降に未検出...</translation>
    </message>
    <message>
        <source>New since: displays seen for the first time on or after the date. Not seen since: displays found now that had not been seen from the date until this session.</source>
        <translation>指定日以降に新規：その日以降に初めて検出されたディスプレイ。指定日以降に未検出：今回検出されたディスプレイのうち、その日から今回のセッションまで検出されていなかったもの。</translation>
    </message>
    <message>
        <source>New since</source>
        <translation>指定日以降に新規</translation>
    </message>
    <message>
        <source>Not seen since</source>
        <translation>指定日以降に未検出</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>日付：</translation>
    </message>
    <message numerus="yes">
        <source>%n display(s)</source>
        <translation>
            <numerusform>%n台</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) copied</source>
        <translation>
            <numerusform>%n行をコピーしました</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DisplayTableView</name>
    <message>
        <source>Context menu</source>
        <translation>コンテキストメニュー</translation>
    </message>
    <message>
        <source>Refresh display information</source>
        <translation>ディスプレイ情報を再取得</translation>
    </message>
    <message>
        <source>Power On</source>
        <translation>電源オン</translation>
    </message>
    <message>
        <source>Power Off</source>
        <translation>電源オフ</translation>
    </message>
    <message>
        <source>Set &quot;Power Save Mode&quot; to &quot;Auto Power Save&quot;</source>
        <comment>right-click menu</comment>
        <translation>「省電力モード」を「自動省電力」に設定</translation>
    </message>
    <message>
        <source>Set &quot;Power Save Mode&quot; to &quot;Auto Standby&quot;</source>
        <comment>right-click menu</comment>
        <translation>「省電力モード」を「自動スタンバイ」に設定</translation>
    </message>
    <message>
        <source>Power On</source>
        <comment>right-click menu</comment>
        <translation>電源オン</translation>
    </message>
    <message>
        <source>Power Off</source>
        <comment>right-click menu</comment>
        <translation>電源オフ</translation>
    </message>
    <message>
        <source>Show history of this display...</source>
        <translation>このディスプレイの履歴を表示...</translation>
    </message>
</context>
<context>
    <name>DownloadFirmwareForOfflineDialog</name>
    <message>
        <source>Download firmware for offline use</source>
        <translation>オフライン用のファームウェアのダウンロード</translation>
    </message>
    <message>
        <source>Download firmware for later use with displays on a LAN that does not have an Internet connection. &lt;br&gt;Select which display models firmware to download. Other models that share the same firmware file will be automatically selected. &lt;br&gt;Disabled items already have the latest firmware version downloaded.</source>
        <translation>インターネットに接続されていないLAN上のディスプレイで後から使うために、ファームウェアをダウンロードします。&lt;br&gt;ファームウェアをダウンロードするディスプレイモデルを選択してください。同じファームウェアファイルを使うほかのモデルも自動的に選択されます。&lt;br&gt;選択できない項目は、最新のファームウェアをダウンロード済みです。</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>状態：</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source> (%1)</source>
        <comment>1=info about serial number restriction</comment>
        <translation> （%1）</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>準備完了</translation>
    </message>
    <message>
        <source>Firmware download</source>
        <translation>ファームウェアのダウンロード</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <comment>fw is downloading</comment>
        <translation>ダウンロード中...</translation>
    </message>
    <message>
        <source>Ready</source>
        <comment>fw download is complete</comment>
        <translation>準備完了</translation>
    </message>
    <message>
        <source>Download error</source>
        <translation>ダウンロードエラー</translation>
    </message>
    <message>
        <source>Download complete</source>
        <translation>ダウンロード完了</translation>
    </message>
    <message>
        <source>Downloaded %1 of %2 files (%3)</source>
        <comment>1=files remaining, 2=total files to download 3=download speed with its unit</comment>
        <translation>%2個中%1個のファイルをダウンロードしました（%3）</translation>
    </message>
</context>
<context>
    <name>FileDownloader</name>
    <message>
        <source>bytes/sec</source>
        <comment>download speed</comment>
        <translation>バイト/秒</translation>
    </message>
    <message>
        <source>kB/s</source>
        <comment>download speed</comment>
        <translation>kB/s</translation>
    </message>
    <message>
        <source>MB/s</source>
        <comment>download speed</comment>
        <translation>MB/s</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>1=download speed 2=speed units</comment>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>FirmwareCacheController</name>
    <message>
        <source>No error</source>
        <translation>エラーなし</translation>
    </message>
    <message>
        <source>Error: Download file is corrupted (checksum failed).</source>
        <translation>エラー：ダウンロードしたファイルが破損しています（チェックサム不一致）。</translation>
    </message>
    <message>
        <source>Error: Unable to save the firmware file.</source>
        <translation>エラー：ファームウェアファイルを保存できません。</translation>
    </message>
    <message>
        <source>Error: Unable to delete existing firmware file.</source>
        <translation>エラー：既存のファームウェアファイルを削除できません。</translation>
    </message>
    <message>
        <source>An error occurred while downloading the firmware. Check Internet connectivity and try again.</source>
        <translation>ファームウェアのダウンロード中にエラーが発生しました。インターネット接続を確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Error: Unable to extract the firmware file.</source>
        <translation>エラー：ファームウェアファイルを展開できません。</translation>
    </message>
    <message>
        <source>Error: Download canceled.</source>
        <translation>エラー：ダウンロードがキャンセルされました。</translation>
    </message>
    <message>
        <source>Unknown error: %1</source>
        <translation>不明なエラー：%1</translation>
    </message>
    <message>
        <source>Downloading %1 files</source>
        <comment>1=number of downloads</comment>
        <translation>%1個のファイルをダウンロード中</translation>
    </message>
    <message>
        <source>Downloading %1% %2</source>
        <comment>1=progress percentage 2=message</comment>
        <translation>ダウンロード中 %1% %2</translation>
    </message>
    <message>
        <source>Download complete</source>
        <translation>ダウンロード完了</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>ダウンロードをキャンセルしました</translation>
    </message>
    <message>
        <source>Download error</source>
        <translation>ダウンロードエラー</translation>
    </message>
    <message>
        <source>No Files to clear</source>
        <translation>削除するファイルはありません</translation>
    </message>
    <message>
        <source>Files cleared</source>
        <translation>ファイルを削除しました</translation>
    </message>
</context>
<context>
    <name>HistoryCommands</name>
    <message>
        <source>%1 run(s) imported, %2 already in the history, %3 not readable</source>
        <translation>%1件の実行を取り込みました。%2件は履歴にすでにあり、%3件は読み取れませんでした</translation>
    </message>
    <message>
        <source>--since needs a date (2026-12-01) or an ISO 8601 time</source>
        <translation>--sinceには日付（2026-12-01）またはISO 8601形式の日時が必要です</translation>
    </message>
    <message>
        <source>give --changes-since DATE</source>
        <translation>--changes-since DATEを指定してください</translation>
    </message>
    <message>
        <source>--changes-since needs a date (2026-12-01) or an ISO 8601 time</source>
        <translation>--changes-sinceには日付（2026-12-01）またはISO 8601形式の日時が必要です</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>このヘルプを表示します。</translation>
    </message>
    <message>
        <source>Folder of the firmware cache, the reports and the history.</source>
        <translation>ファームウェアキャッシュ、レポート、履歴のフォルダー。</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>DIR</translation>
    </message>
    <message>
        <source>Output: table, csv or json.</source>
        <translation>出力形式：table、csv、json。</translation>
    </message>
    <message>
        <source>FORMAT</source>
        <translation>FORMAT</translation>
    </message>
    <message>
        <source>Only the display with this serial number.</source>
        <translation>このシリアル番号のディスプレイだけ。</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>Only runs started (displays seen) on or after DATE.</source>
        <translation>DATE以降に開始した実行（検出したディスプレイ）だけ。</translation>
    </message>
    <message>
        <source>DATE</source>
        <translation>DATE</translation>
    </message>
    <message>
        <source>List the displays the history knows, with their last update, instead of the runs.</source>
        <translation>実行の代わりに、履歴にあるディスプレイを最終更新とともに一覧表示します。</translation>
    </message>
    <message>
        <source>Read the run reports given (CSV or JSON) into the history; a run already there is left as it is.</source>
        <translation>指定した実行レポート（CSVまたはJSON）を履歴に取り込みます。すでにある実行はそのままにします。</translation>
    </message>
    <message>
        <source>List displays new, missing (not seen since), moved to another address or with another version since DATE.</source>
        <translation>DATE以降に新規、未検出、別のアドレスへ移動、またはバージョンが変わったディスプレイを一覧表示します。</translation>
    </message>
    <message>
        <source>Lists the update runs the fleet history holds, one line per display, or the displays it knows (--displays); --import reads run reports into it.</source>
        <translation>フリート履歴にある更新の実行をディスプレイごとに1行で、または履歴にあるディスプレイ（--displays）を一覧表示します。--importで実行レポートを取り込みます。</translation>
    </message>
    <message>
        <source>Lists what changed in the fleet since a date, from the fleet history.</source>
        <translation>指定日以降にフリートで変わったことを、フリート履歴から一覧表示します。</translation>
    </message>
    <message>
        <source>--import needs one or more report files</source>
        <translation>--importには1つ以上のレポートファイルが必要です</translation>
    </message>
    <message>
        <source>no data folder for the history; give one with --data-dir</source>
        <translation>履歴のデータフォルダーがありません。--data-dirで指定してください</translation>
    </message>
</context>
<context>
    <name>HistoryController</name>
    <message>
        <source>There is no fleet history this time.</source>
        <translation>今回はフリート履歴を使用できません。</translation>
    </message>
</context>
<context>
    <name>HistoryDatabase</name>
    <message>
        <source>it holds no fleet history</source>
        <translation>フリート履歴ではありません</translation>
    </message>
    <message>
        <source>it was written by a newer Arbenix (history version %1; this one knows up to %2)</source>
        <translation>新しいArbenixで書き込まれています（履歴バージョン%1、このバージョンは%2まで対応）</translation>
    </message>
    <message>
        <source>the table %1 is missing</source>
        <translation>テーブル%1がありません</translation>
    </message>
    <message>
        <source>it needs to be brought up to date and is read-only</source>
        <translation>更新が必要ですが読み取り専用です</translation>
    </message>
    <message>
        <source>no way to bring history version %1 up to date</source>
        <translation>履歴バージョン%1を更新する方法がありません</translation>
    </message>
    <message>
        <source>The fleet history %1 cannot be used (%2) and could not be moved aside; nothing is recorded in it this time. The run reports are written as usual.</source>
        <translation>フリート履歴%1は使用できず（%2）、別の場所に移動することもできませんでした。今回は何も記録しません。実行レポートは通常どおり書き込みます。</translation>
    </message>
    <message>
        <source>The fleet history %1 could not be used (%2). It was moved to %3 and a new one was started. The run reports stay where they are and can be imported again with &quot;arbenix-cli history --import&quot;.</source>
        <translation>フリート履歴%1は使用できませんでした（%2）。%3に移動し、新しい履歴を開始しました。実行レポートはそのまま残っており、「arbenix-cli history --import」で再度取り込めます。</translation>
    </message>
    <message>
        <source>There is no data folder for the fleet history; nothing is recorded this time.</source>
        <translation>フリート履歴のデータフォルダーがありません。今回は何も記録しません。</translation>
    </message>
    <message>
        <source>Cannot create the folder of the fleet history %1; nothing is recorded this time.</source>
        <translation>フリート履歴のフォルダー%1を作成できません。今回は何も記録しません。</translation>
    </message>
    <message>
        <source>The fleet history %1 is not a file; nothing is recorded this time.</source>
        <translation>フリート履歴%1はファイルではありません。今回は何も記録しません。</translation>
    </message>
    <message>
        <source>it cannot be read: %1</source>
        <translation>読み取れません：%1</translation>
    </message>
    <message>
        <source>The fleet history %1 cannot be used (%2); nothing is recorded this time.</source>
        <translation>フリート履歴%1は使用できません（%2）。今回は何も記録しません。</translation>
    </message>
    <message>
        <source>The fleet history %1 is read-only: it can be read, but this run is not recorded in it. The run reports are written as usual.</source>
        <translation>フリート履歴%1は読み取り専用です。読み取りはできますが、今回の実行は記録しません。実行レポートは通常どおり書き込みます。</translation>
    </message>
    <message>
        <source>The fleet history %1 is read-only and cannot be used (%2); nothing is recorded this time. The run reports are written as usual.</source>
        <translation>フリート履歴%1は読み取り専用で使用できません（%2）。今回は何も記録しません。実行レポートは通常どおり書き込みます。</translation>
    </message>
    <message>
        <source>The fleet history %1 cannot be used (%2); nothing is recorded this time. The run reports are written as usual.</source>
        <translation>フリート履歴%1は使用できません（%2）。今回は何も記録しません。実行レポートは通常どおり書き込みます。</translation>
    </message>
    <message>
        <source>%1 was not recorded in the fleet history %2: %3. The run reports are written as usual.</source>
        <translation>%1はフリート履歴%2に記録されませんでした：%3。実行レポートは通常どおり書き込みます。</translation>
    </message>
    <message>
        <source>The search&apos;s displays</source>
        <translation>検索で見つかったディスプレイ</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>書き込みに失敗しました</translation>
    </message>
    <message>
        <source>The run of %1</source>
        <translation>%1の実行</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>verified</source>
        <translation>検証済み</translation>
    </message>
    <message>
        <source>version mismatch</source>
        <translation>バージョン不一致</translation>
    </message>
    <message>
        <source>not verified</source>
        <translation>未検証</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>window</source>
        <translation>ウィンドウ</translation>
    </message>
    <message>
        <source>command line</source>
        <translation>コマンドライン</translation>
    </message>
    <message>
        <source>imported report</source>
        <translation>取り込んだレポート</translation>
    </message>
    <message>
        <source>none recorded (first seen %1)</source>
        <translation>記録なし（初回検出%1）</translation>
    </message>
    <message>
        <source>%1, %2 → %3, %4</source>
        <translation>%1、%2 → %3、%4</translation>
    </message>
    <message>
        <source>Fleet history</source>
        <translation>フリート履歴</translation>
    </message>
    <message>
        <source>All displays</source>
        <translation>すべてのディスプレイ</translation>
    </message>
    <message>
        <source>New since</source>
        <translation>指定日以降に新規</translation>
    </message>
    <message>
        <source>Not seen since</source>
        <translation>指定日以降に未検出</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>モデル</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation>MACアドレス</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IPアドレス</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>ファームウェア</translation>
    </message>
    <message>
        <source>First seen</source>
        <translation>初回検出</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>最終検出</translation>
    </message>
    <message>
        <source>Last update</source>
        <translation>最終更新</translation>
    </message>
    <message>
        <source>When</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>イベント</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>詳細</translation>
    </message>
    <message>
        <source>Displays</source>
        <translation>ディスプレイ</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Run from</source>
        <translation>実行元</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>計画</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>更新前</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>目標</translation>
    </message>
    <message>
        <source>After</source>
        <translation>更新後</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>結果</translation>
    </message>
    <message>
        <source>Stage</source>
        <translation>段階</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>ステータス</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>実行</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
    <message>
        <source>Moved</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Update run</source>
        <translation>更新の実行</translation>
    </message>
    <message>
        <source>%1 → %2, %3</source>
        <translation>%1 → %2、%3</translation>
    </message>
    <message>
        <source>%1 (no longer there)</source>
        <translation>%1（現在はありません）</translation>
    </message>
    <message>
        <source>This run left no report files.</source>
        <translation>この実行のレポートファイルはありません。</translation>
    </message>
    <message>
        <source>Report files: %1</source>
        <translation>レポートファイル：%1</translation>
    </message>
</context>
<context>
    <name>LanUpdateReadiness</name>
    <message>
        <source>no answer</source>
        <translation>応答なし</translation>
    </message>
    <message>
        <source>update address unreachable</source>
        <translation>更新用アドレスに到達できません</translation>
    </message>
    <message>
        <source>power is not on</source>
        <translation>電源がオンではありません</translation>
    </message>
    <message>
        <source>HTTP server disabled</source>
        <translation>HTTPサーバーが無効です</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>1=IP address 2=reason</comment>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <comment>1=list 2=count</comment>
        <translation>%1、ほか%2台</translation>
    </message>
    <message numerus="yes">
        <source>%n ticked display(s) cannot be updated via LAN: %1</source>
        <comment>1=addresses with reasons</comment>
        <translation>
            <numerusform>チェックした%n台のディスプレイはLAN経由で更新できません：%1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LogWindow</name>
    <message>
        <source>Log</source>
        <translation>ログ</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
</context>
<context>
    <name>ModelSearchDialog</name>
    <message>
        <source>Select the region variant.</source>
        <translation>地域バリエーションを選択してください。</translation>
    </message>
    <message>
        <source>Select the model variant.</source>
        <translation>モデルバリエーションを選択してください。</translation>
    </message>
    <message>
        <source>Search display model</source>
        <translation>ディスプレイモデルの検索</translation>
    </message>
    <message>
        <source>Start inputting the display model name, select a model from the list, then click OK to download the latest firmware to a USB drive.</source>
        <translation>ディスプレイのモデル名を入力し、一覧からモデルを選択して「OK」をクリックすると、最新のファームウェアをダウンロードしてUSBドライブを作成できます。</translation>
    </message>
    <message>
        <source>Search model name:</source>
        <translation>モデル名の検索：</translation>
    </message>
    <message>
        <source>Region variant:</source>
        <translation>地域バリエーション：</translation>
    </message>
    <message>
        <source>Model variant:</source>
        <translation>モデルバリエーション：</translation>
    </message>
</context>
<context>
    <name>QNetworkReply</name>
    <message>
        <source>Operation canceled</source>
        <translation>操作はキャンセルされました</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>接続が拒否されました</translation>
    </message>
    <message>
        <source>Host %1 not found</source>
        <translation>ホスト %1 が見つかりません</translation>
    </message>
    <message>
        <source>Proxy not found</source>
        <translation>プロキシが見つかりません</translation>
    </message>
    <message>
        <source>Socket operation timed out</source>
        <translation>ソケット操作がタイムアウトしました</translation>
    </message>
    <message>
        <source>Connection closed</source>
        <translation>接続が閉じられました</translation>
    </message>
    <message>
        <source>SSL handshake failed</source>
        <translation>SSL ハンドシェイクに失敗しました</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>リダイレクトが多すぎます</translation>
    </message>
    <message>
        <source>Insecure redirect</source>
        <translation>安全でないリダイレクトです</translation>
    </message>
    <message>
        <source>Protocol &quot;%1&quot; is unknown</source>
        <translation>プロトコル &quot;%1&quot; は不明です</translation>
    </message>
    <message>
        <source>Error transferring %1 - server replied: %2</source>
        <translation>%1 の転送中にエラーが発生しました - サーバーの応答: %2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Flashing &lt;font color=&quot;#00ff00&quot;&gt;&lt;b&gt;GREEN&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;#00ff00&quot;&gt;&lt;b&gt;緑&lt;/b&gt;&lt;/font&gt;の点滅</translation>
    </message>
    <message>
        <source>Flashing &lt;font color=&quot;green&quot;&gt;&lt;b&gt;GREEN&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;green&quot;&gt;&lt;b&gt;緑&lt;/b&gt;&lt;/font&gt;の点滅</translation>
    </message>
    <message>
        <source>Alternating &lt;font color=&quot;red&quot;&gt;&lt;b&gt;RED&lt;/b&gt;&lt;/font&gt; / &lt;font color=&quot;#00ff00&quot;&gt;&lt;b&gt;GREEN&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;red&quot;&gt;&lt;b&gt;赤&lt;/b&gt;&lt;/font&gt;と&lt;font color=&quot;#00ff00&quot;&gt;&lt;b&gt;緑&lt;/b&gt;&lt;/font&gt;の交互点滅</translation>
    </message>
    <message>
        <source>Alternating &lt;font color=&quot;red&quot;&gt;&lt;b&gt;RED&lt;/b&gt;&lt;/font&gt; / &lt;font color=&quot;green&quot;&gt;&lt;b&gt;GREEN&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;red&quot;&gt;&lt;b&gt;赤&lt;/b&gt;&lt;/font&gt;と&lt;font color=&quot;green&quot;&gt;&lt;b&gt;緑&lt;/b&gt;&lt;/font&gt;の交互点滅</translation>
    </message>
    <message>
        <source>Flashing &lt;font color=&quot;red&quot;&gt;&lt;b&gt;RED&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;red&quot;&gt;&lt;b&gt;赤&lt;/b&gt;&lt;/font&gt;の点滅</translation>
    </message>
    <message>
        <source>Flashing &lt;font color=&quot;blue&quot;&gt;&lt;b&gt;BLUE&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;blue&quot;&gt;&lt;b&gt;青&lt;/b&gt;&lt;/font&gt;の点滅</translation>
    </message>
    <message>
        <source>Flashing &lt;font color=&quot;orange&quot;&gt;&lt;b&gt;ORANGE&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;orange&quot;&gt;&lt;b&gt;オレンジ&lt;/b&gt;&lt;/font&gt;の点滅</translation>
    </message>
    <message>
        <source>Continuous &lt;font color=&quot;blue&quot;&gt;&lt;b&gt;BLUE&lt;/b&gt;&lt;/font&gt;</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>&lt;font color=&quot;blue&quot;&gt;&lt;b&gt;青&lt;/b&gt;&lt;/font&gt;の点灯</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>powerLEDBlinkCodeToString</comment>
        <translation>不明</translation>
    </message>
    <message>
        <source>Application version: %1 (Build %2)</source>
        <comment>software version and build number</comment>
        <translation>アプリケーションバージョン：%1（ビルド%2）</translation>
    </message>
</context>
<context>
    <name>ReadmeWindow</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>進む</translation>
    </message>
    <message>
        <source>Unable to open %1.</source>
        <translation>%1を開けません。</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>Cannot create the report folder %1.</source>
        <translation>レポートフォルダー%1を作成できません。</translation>
    </message>
    <message>
        <source>Cannot write the run report in %1: too many reports of the same time.</source>
        <translation>%1に実行レポートを書き込めません：同じ時刻のレポートが多すぎます。</translation>
    </message>
    <message>
        <source>Cannot write the run report %1: %2</source>
        <translation>実行レポート%1を書き込めません：%2</translation>
    </message>
</context>
<context>
    <name>RunReportReader</name>
    <message>
        <source>not a run report (JSON: %1)</source>
        <translation>実行レポートではありません（JSON：%1）</translation>
    </message>
    <message>
        <source>not a run report (no &quot;runStart&quot; and &quot;displays&quot;)</source>
        <translation>実行レポートではありません（「runStart」と「displays」がありません）</translation>
    </message>
    <message>
        <source>not a run report (CSV without a header line)</source>
        <translation>実行レポートではありません（CSVに見出し行がありません）</translation>
    </message>
    <message>
        <source>not a run report (no &quot;runStart&quot; and &quot;result&quot; columns)</source>
        <translation>実行レポートではありません（「runStart」と「result」の列がありません）</translation>
    </message>
    <message>
        <source>%1: cannot be read (%2)</source>
        <translation>%1：読み取れません（%2）</translation>
    </message>
    <message>
        <source>%1: too large for a run report</source>
        <translation>%1：実行レポートとしては大きすぎます</translation>
    </message>
    <message>
        <source>%1: the run&apos;s start time is missing</source>
        <translation>%1：実行の開始時刻がありません</translation>
    </message>
</context>
<context>
    <name>SearchController</name>
    <message>
        <source>Searching...</source>
        <translation>検索中...</translation>
    </message>
    <message>
        <source>Search error</source>
        <translation>検索エラー</translation>
    </message>
    <message>
        <source>Searching... Found %1 display(s) on LAN</source>
        <comment>1=number of displays found</comment>
        <translation>検索中... LAN上で%1台のディスプレイが見つかりました</translation>
    </message>
    <message>
        <source>Found %1 display(s) on LAN</source>
        <comment>1=number of displays</comment>
        <translation>LAN上で%1台のディスプレイが見つかりました</translation>
    </message>
    <message>
        <source>Refreshing display information from %1 display(s)...</source>
        <comment>1=number of displays</comment>
        <translation>%1台のディスプレイの情報を再取得しています...</translation>
    </message>
    <message>
        <source>Refreshing display information from %1 display(s)...</source>
        <translation>%1台のディスプレイの情報を再取得しています...</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Application settings</source>
        <translation>アプリケーション設定</translation>
    </message>
    <message>
        <source>Simultaneous update limit</source>
        <translation>同時更新数の上限</translation>
    </message>
    <message>
        <source>Limits the number of active firmware updates. If the amount selected for update exceeds this number, the displays queue until others finish.</source>
        <translation>同時に実行するファームウェア更新の数を制限します。更新対象として選択した台数がこの数を超えると、残りのディスプレイはほかの更新が終わるまで待機します。</translation>
    </message>
    <message>
        <source>Single display only</source>
        <translation>1台ずつ</translation>
    </message>
    <message>
        <source>Up to 5 displays (default)</source>
        <translation>最大5台（既定）</translation>
    </message>
    <message>
        <source>Up to 20 displays</source>
        <translation>最大20台</translation>
    </message>
    <message>
        <source>Legacy display model support</source>
        <translation>旧モデルのサポート</translation>
    </message>
    <message>
        <source>Applying firmware updates on older legacy models requires extra caution, and updates should only be performed when necessary to resolve a particular issue being experienced that is addressed in a newer firmware release. Please contact technical support for assistance with these models.</source>
        <translation>旧モデルのファームウェア更新には特に注意が必要です。更新は、実際に発生している問題が新しいファームウェアで解決されていて、その解決に必要な場合にのみ行ってください。これらのモデルについては、テクニカルサポートにお問い合わせください。</translation>
    </message>
    <message>
        <source>Enable firmware updates on legacy display models</source>
        <translation>旧モデルのファームウェア更新を有効にする</translation>
    </message>
    <message>
        <source>Staged rollout</source>
        <translation>段階的ロールアウト</translation>
    </message>
    <message>
        <source>The displays of the first stage must end verified before the others start. Automatic: one display when a run holds more than three.</source>
        <translation>第1ステージのディスプレイが検証済みで終わるまで、ほかのディスプレイは開始しません。自動：1回の実行が3台を超える場合に1台。</translation>
    </message>
    <message>
        <source>Displays in the first stage:</source>
        <translation>第1ステージのディスプレイ数：</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>Stop starting displays after this many failures:</source>
        <translation>この台数が失敗したら以降のディスプレイを開始しない：</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>しない</translation>
    </message>
</context>
<context>
    <name>UpdateCautionsDialog</name>
    <message>
        <source>Firmware Update Cautions</source>
        <translation>ファームウェア更新の注意事項</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. Firmware updates are recommended if the new version offers necessary new functionality, fixes an issue being experienced, or includes security updates. &lt;/p&gt;&lt;p&gt;2. Ensure you have physical access to the displays in case LAN updates fail and manual recovery is needed. &lt;/p&gt;&lt;p&gt;3. Do not update displays used for critical applications or schedules without first preparing contingency plans in case the LAN update process fails. &lt;/p&gt;&lt;p&gt;4.&#xa0;Do not turn off or disconnect the power during the firmware update process. &lt;/p&gt;&lt;p&gt;5. Do not close this application while a firmware update is in progress. &lt;/p&gt;&lt;p&gt;6. Do not disconnect the network while a firmware update is in progress. &lt;/p&gt;&lt;p&gt;7. When updating multiple displays, it is recommended to first test the update process on a single display or a small number of displays. &lt;/p&gt;&lt;p&gt;8. Do not turn off displays that have finished updating when they are connected in a daisy chain through the built-in LAN hub if other displays further along the chain are still updating. Wait until all displays have finished updating. &lt;/p&gt;&lt;p&gt;9. Try to reduce or eliminate other heavy network traffic that could interfere with the firmware update. &lt;/p&gt;&lt;p&gt;10.&#xa0;Updating through a VPN or other remote network requires extra caution because the connection might drop or become slow, leading to a failed update. &lt;/p&gt;&lt;p&gt;11. On some display models, the firmware update progress indicator may stay at 0% or not advance for several minutes. This is normal. &lt;/p&gt;&lt;p&gt;12.&#xa0;Some displays might briefly flash the &amp;quot;Finished&amp;quot; power LED sequence during firmware updates. Check the Status indicator in the application to verify the update is complete. &lt;/p&gt;&lt;p&gt;13.&#xa0;A negative time estimate doesn&apos;t indicate failure. Sometimes, a firmware update might take longer than usual. An update failure will eventually timeout. &lt;/p&gt;&lt;p&gt;14.&#xa0;If a lock password is required because the display’s SECURITY PASSWORD function is enabled, it’s best to temporarily disable the SECURITY feature before updating the firmware—especially when updating multiple displays. &lt;/p&gt;&lt;p&gt;15. Prevent this PC from restarting, entering sleep mode, or applying Windows updates while a firmware update is in progress.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. ファームウェアの更新は、新しいバージョンに必要な新機能がある場合、発生している問題が修正されている場合、またはセキュリティ更新が含まれている場合にお勧めします。&lt;/p&gt;&lt;p&gt;2. LAN経由の更新に失敗して手動での復旧が必要になる場合に備えて、ディスプレイの設置場所に直接行けるようにしておいてください。&lt;/p&gt;&lt;p&gt;3. 重要な用途やスケジュール運用に使用しているディスプレイは、LAN経由の更新に失敗した場合の対応策を準備してから更新してください。&lt;/p&gt;&lt;p&gt;4. ファームウェアの更新中は、電源を切ったり電源ケーブルを抜いたりしないでください。&lt;/p&gt;&lt;p&gt;5. ファームウェアの更新中は、このアプリケーションを終了しないでください。&lt;/p&gt;&lt;p&gt;6. ファームウェアの更新中は、ネットワークを切断しないでください。&lt;/p&gt;&lt;p&gt;7. 複数のディスプレイを更新する場合は、まず1台または少数のディスプレイで更新を試すことをお勧めします。&lt;/p&gt;&lt;p&gt;8. 内蔵LANハブでデイジーチェーン接続している場合、チェーンの先のディスプレイがまだ更新中のときは、更新が終わったディスプレイの電源を切らないでください。すべてのディスプレイの更新が終わるまでお待ちください。&lt;/p&gt;&lt;p&gt;9. ファームウェアの更新を妨げるおそれのある、ほかの大量のネットワーク通信はできるだけ減らすか、止めてください。&lt;/p&gt;&lt;p&gt;10. VPNなどのリモートネットワーク経由で更新する場合は、接続が切れたり遅くなったりして更新に失敗するおそれがあるため、特に注意してください。&lt;/p&gt;&lt;p&gt;11. 一部のディスプレイモデルでは、ファームウェア更新の進行状況が0%のまま数分間進まないことがありますが、正常です。&lt;/p&gt;&lt;p&gt;12. 一部のディスプレイでは、ファームウェアの更新中に電源LEDが一時的に「完了」のパターンで点滅することがあります。更新が完了したかどうかは、このアプリケーションの「ステータス」で確認してください。&lt;/p&gt;&lt;p&gt;13. 残り時間の目安がマイナスになっても、失敗したわけではありません。ファームウェアの更新に通常より時間がかかることがあります。更新に失敗した場合は、やがてタイムアウトになります。&lt;/p&gt;&lt;p&gt;14. ディスプレイのSECURITY PASSWORD機能が有効でロックパスワードが必要な場合は、ファームウェアを更新する前にSECURITY機能を一時的に無効にすることをお勧めします。複数のディスプレイを更新する場合は特にそうしてください。&lt;/p&gt;&lt;p&gt;15. ファームウェアの更新中は、このPCが再起動したり、スリープ状態になったり、Windows Updateを適用したりしないようにしてください。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>I have read and understood these caution items</source>
        <translation>上記の注意事項を読み、理解しました</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Please carefully read the following caution items before performing a firmware update:</source>
        <translation>ファームウェアを更新する前に、次の注意事項をよくお読みください：</translation>
    </message>
</context>
<context>
    <name>UpdateConfirmation</name>
    <message>
        <source>%1 of the ticked displays are hidden by the filter and will be updated too.</source>
        <translation>チェックしたディスプレイのうち%1台はフィルターで非表示ですが、これらも更新されます。</translation>
    </message>
</context>
<context>
    <name>UpdateRollout</name>
    <message>
        <source>rollout stopped: the first stage did not end verified (%1)</source>
        <translation>ロールアウトを停止しました：第1ステージが検証済みで終わりませんでした（%1）</translation>
    </message>
    <message>
        <source>rollout stopped after %1 failure(s)</source>
        <comment>1=number of displays</comment>
        <translation>%1台の失敗でロールアウトを停止しました</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>中断しました</translation>
    </message>
    <message>
        <source>not started: %1</source>
        <translation>開始していません：%1</translation>
    </message>
    <message>
        <source>First stage: %1 display(s), which must end verified before the other %2 start.</source>
        <comment>1=number of displays 2=number of displays</comment>
        <translation>第1ステージ：%1台。ほかの%2台はこれらが検証済みで終わってから開始します。</translation>
    </message>
    <message>
        <source>No first stage: every display may start at once (within the limit).</source>
        <translation>第1ステージなし：すべてのディスプレイを同時に開始できます（上限の範囲内）。</translation>
    </message>
    <message>
        <source>No further display starts after %1 failed, mismatched or unverified display(s).</source>
        <comment>1=number of displays</comment>
        <translation>失敗・不一致・未検証のディスプレイが%1台に達すると、それ以降のディスプレイは開始しません。</translation>
    </message>
    <message>
        <source>The run does not stop on failures.</source>
        <translation>失敗しても実行は停止しません。</translation>
    </message>
</context>
<context>
    <name>UpdateRunTracker</name>
    <message>
        <source>Not updated: the firmware file is not downloaded.</source>
        <translation>更新されていません：ファームウェアファイルがダウンロードされていません。</translation>
    </message>
    <message>
        <source>Not updated: no LAN update for this display.</source>
        <translation>更新されていません：このディスプレイはLAN経由で更新できません。</translation>
    </message>
    <message>
        <source>Success. Not verified: the display&apos;s AC power must be cycled by hand.</source>
        <translation>成功。未検証：ディスプレイのAC電源を手動で入れ直す必要があります。</translation>
    </message>
    <message>
        <source>%1 updated and verified</source>
        <translation>%1台を更新して検証済み</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1台失敗</translation>
    </message>
    <message>
        <source>%1 not verified</source>
        <translation>%1台未検証</translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation>%1台キャンセル</translation>
    </message>
    <message>
        <source>%1 skipped</source>
        <translation>%1台スキップ</translation>
    </message>
    <message>
        <source>Not updated: the display left the list before its update started.</source>
        <translation>更新されていません：更新の開始前にディスプレイが一覧からなくなりました。</translation>
    </message>
    <message>
        <source>Not updated: %1</source>
        <comment>1=why the display cannot be updated via LAN</comment>
        <translation>更新していません：%1</translation>
    </message>
    <message>
        <source>Not updated: the display did not accept the power-save change.</source>
        <translation>更新していません：ディスプレイが省電力モードの変更を受け付けませんでした。</translation>
    </message>
    <message>
        <source>Not verified: interrupted before the display was re-read.</source>
        <translation>未検証：ディスプレイの再読み取り前に中断しました。</translation>
    </message>
    <message>
        <source>%1 not started</source>
        <translation>%1台未開始</translation>
    </message>
</context>
<context>
    <name>UpdateStatus</name>
    <message>
        <source>Idle</source>
        <translation>アイドル</translation>
    </message>
    <message>
        <source>Queued</source>
        <translation>待機中</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>実行中</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>完了。</translation>
    </message>
    <message>
        <source>Error: Update failed.</source>
        <translation>エラー：更新に失敗しました。</translation>
    </message>
    <message>
        <source>Error: Unable to communicate via HTTP.</source>
        <translation>エラー：HTTPで通信できません。</translation>
    </message>
    <message>
        <source>Error: Unable to upload file.</source>
        <translation>エラー：ファイルをアップロードできません。</translation>
    </message>
    <message>
        <source>Error: Timeout.</source>
        <translation>エラー：タイムアウトしました。</translation>
    </message>
    <message>
        <source>Error: Upload retry failed.</source>
        <translation>エラー：アップロードの再試行に失敗しました。</translation>
    </message>
    <message>
        <source>Upload failed. Retrying...</source>
        <translation>アップロードに失敗しました。再試行しています...</translation>
    </message>
    <message>
        <source>Status: %1</source>
        <comment>1=number (for unknown status type)</comment>
        <translation>ステータス：%1</translation>
    </message>
    <message>
        <source>Verified: %1</source>
        <translation>検証済み：%1</translation>
    </message>
    <message>
        <source>Version mismatch: expected %1, display reports %2</source>
        <translation>バージョン不一致：期待値%1、ディスプレイの報告%2</translation>
    </message>
    <message>
        <source>Not verified: display did not answer after restart</source>
        <translation>未検証：再起動後にディスプレイが応答しませんでした</translation>
    </message>
    <message>
        <source>Error: This display series has no firmware update over the LAN.</source>
        <translation>エラー：このディスプレイシリーズはLAN経由のファームウェア更新に対応していません。</translation>
    </message>
    <message>
        <source>Error: Update failed, and the display&apos;s HTTP server, switched on for the update, could not be switched off again. Please disable it on the display.</source>
        <translation>エラー：更新に失敗しました。また、更新のために有効にしたディスプレイのHTTPサーバーを無効に戻せませんでした。ディスプレイでHTTPサーバーを無効にしてください。</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>キャンセルしました。</translation>
    </message>
    <message>
        <source>Waiting for restart…</source>
        <translation>再起動を待っています…</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>キャンセルされました</translation>
    </message>
    <message>
        <source>Error: Update failed: the display refused a request over the control link.</source>
        <translation>エラー：更新に失敗しました。ディスプレイがコントロールリンク経由の要求を拒否しました。</translation>
    </message>
    <message>
        <source>Reading the firmware version again…</source>
        <translation>ファームウェアのバージョンを再読み込みしています…</translation>
    </message>
</context>
</TS>
