# Japanese translations of the user interface, read by scripts/fill-translations.py.
#
# Keys, from the most to the least specific:
#   (context, source, disambiguation)  one message of one context
#   (source, disambiguation)           that text with that disambiguation, in any context
#   source                             that text in any context (also used when
#                                      a disambiguation has no entry of its own)
#
# Conventions: the terms of the display makers' Japanese manuals (ディスプレイ,
# ファームウェア, 電源オン/オフ, 省電力モード, HTTPサーバー, OSD); no blank between
# Japanese and Latin text; full-width colon, parentheses and question mark;
# names of menus, settings and buttons in 「」; keyboard accelerators as "(&F)"
# at the end; product, model and protocol names, placeholders %1 %2 …, HTML
# tags and attributes kept as they are.

_IMG1 = '<img src="%1" width="16" height="16">'
_IMG2 = '<img src="%2" width="16" height="16">'
_IMG3 = '<img src="%3" width="16" height="16">'
_ROW_MENU = '<b>「ツール」</b>メニューから選択します'

GLOSSARY = {
    # --- Shared words --------------------------------------------------------------
    'OK': 'OK',
    'Cancel': 'キャンセル',
    ('QNetworkReply', 'Operation canceled', None): '操作はキャンセルされました',
    ('QNetworkReply', 'Unknown error', None): '不明なエラー',
    ('QNetworkReply', 'Connection refused', None): '接続が拒否されました',
    ('QNetworkReply', 'Host %1 not found', None): 'ホスト %1 が見つかりません',
    ('QNetworkReply', 'Proxy not found', None): 'プロキシが見つかりません',
    ('QNetworkReply', 'Socket operation timed out', None): 'ソケット操作がタイムアウトしました',
    ('QNetworkReply', 'Connection closed', None): '接続が閉じられました',
    ('QNetworkReply', 'SSL handshake failed', None): 'SSL ハンドシェイクに失敗しました',
    ('QNetworkReply', 'Too many redirects', None): 'リダイレクトが多すぎます',
    ('QNetworkReply', 'Insecure redirect', None): '安全でないリダイレクトです',
    ('QNetworkReply', 'Protocol "%1" is unknown', None): 'プロトコル "%1" は不明です',
    ('QNetworkReply', 'Error transferring %1 - server replied: %2', None): '%1 の転送中にエラーが発生しました - サーバーの応答: %2',
    'Close': '閉じる',
    'Clear': 'クリア',
    'Copy': 'コピー',
    'Log': 'ログ',
    'Error': 'エラー',
    'Success': '成功',
    'None': 'なし',
    'All': 'すべて',
    'Other': 'その他',
    'N/A': '該当なし',
    'Download': 'ダウンロード',
    'Download error': 'ダウンロードエラー',
    'Download complete': 'ダウンロード完了',
    'Auto Power Save': '自動省電力',
    'Auto Standby': '自動スタンバイ',
    'Power On': '電源オン',
    'Power Off': '電源オフ',
    'Standby': 'スタンバイ',
    'Suspend': 'サスペンド',
    'Refresh display information': 'ディスプレイ情報を再取得',
    'HTTP Server disabled': 'HTTPサーバーが無効です',
    ('bytes/sec', 'download speed'): 'バイト/秒',
    ('kB/s', 'download speed'): 'kB/s',
    ('MB/s', 'download speed'): 'MB/s',
    ('%1 %2', '1=download speed 2=speed units'): '%1 %2',
    ('Application version: %1 (Build %2)', 'software version and build number'):
        'アプリケーションバージョン：%1（ビルド%2）',

    # --- About dialog ----------------------------------------------------------------
    'About Arbenix': 'Arbenixについて',
    'Copyright © 2026 Korvell. All rights reserved.': 'Copyright © 2026 Korvell. All rights reserved.',
    '<a href="https://www.korvell.example/support">Technical support</a> | '
    '<a href="https://www.korvell.example/displays/firmware">Display firmware information</a>':
        '<a href="https://www.korvell.example/support">テクニカルサポート</a> | '
        '<a href="https://www.korvell.example/displays/firmware">ディスプレイのファームウェア情報</a>',

    # --- Targeted search list ----------------------------------------------------------
    'Configure Targeted network search': 'IPアドレス指定検索の設定',
    '<html><head/><body><p>To scan for displays that may be located on another LAN segment or switch, and not '
    'normally accessible using the search function, enter a list of IPv4 addresses to specifically check below.</p>'
    '<ul style="margin-top: 0px; margin-bottom: 0px; margin-left: 0px; margin-right: 0px; -qt-list-indent: 1;">'
    '<li style=" margin-top:12px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; '
    'text-indent:0px;">Enter individual addresses in the format &quot;<span style=" font-weight:700;">x.x.x.x</span>'
    '&quot;. </li><li style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; '
    '-qt-block-indent:0; text-indent:0px;">Add a range of IP addresses from .1 to .254 using a wildcard as the last '
    'octet in the format &quot;<span style=" font-weight:700;">x.x.x.*</span>&quot;. </li><li style=" '
    'margin-top:0px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;">'
    'Add a range of IP addresses using the format &quot;<span style=" font-weight:700;">x.x.x.x - x.x.x.x</span>'
    '&quot; or &quot;<span style=" font-weight:700;">x.x.x.x - x</span>&quot;. </li></ul><p>The maximum number of '
    'addresses allowed is 4096.</p></body></html>':
        '<html><head/><body><p>別のLANセグメントやスイッチの先にあり、通常の検索では見つからないディスプレイを探すには、'
        '確認するIPv4アドレスを下の欄に入力してください。</p>'
        '<ul style="margin-top: 0px; margin-bottom: 0px; margin-left: 0px; margin-right: 0px; -qt-list-indent: 1;">'
        '<li style=" margin-top:12px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; '
        'text-indent:0px;">個別のアドレスは「<span style=" font-weight:700;">x.x.x.x</span>」の形式で入力します。</li>'
        '<li style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; '
        'text-indent:0px;">最後のオクテットをワイルドカードにした「<span style=" font-weight:700;">x.x.x.*</span>」の形式で、'
        '.1～.254のアドレス範囲を追加できます。</li>'
        '<li style=" margin-top:0px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; '
        'text-indent:0px;">「<span style=" font-weight:700;">x.x.x.x - x.x.x.x</span>」または'
        '「<span style=" font-weight:700;">x.x.x.x - x</span>」の形式でアドレス範囲を追加できます。</li></ul>'
        '<p>指定できるアドレスは最大4096個です。</p></body></html>',
    'Full IP address search list:': '検索するIPアドレスの一覧（展開後）：',
    'Clear list': '一覧をクリア',
    'Error: Address format error on item %1': 'エラー：%1番目の項目のアドレス形式が正しくありません',
    'Error: Maximum number of addresses exceeded on line %1': 'エラー：%1行目でアドレス数の上限を超えました',

    # --- Main window: widgets, menus and actions ----------------------------------------
    'Arbenix': 'Arbenix',
    'Detected Display List': '検出されたディスプレイ',
    'Deselect all': 'すべて選択解除',
    'Broadcast search LAN interface:': 'ブロードキャスト検索のLANインターフェイス：',
    'Search network for displays ': 'ネットワーク上のディスプレイを検索 ',
    'Update firmware via LAN': 'LAN経由でファームウェアを更新',
    'Create firmware USB drive for selected display...': '選択したディスプレイのファームウェアUSBドライブを作成...',
    ('Create firmware USB drive for %1 display...', '1=model name'): '%1のファームウェアUSBドライブを作成...',
    '&File': 'ファイル(&F)',
    '&Tools': 'ツール(&T)',
    '&View': '表示(&V)',
    '&Help': 'ヘルプ(&H)',
    'E&xit': '終了(&X)',
    '&Search network for displays': 'ネットワーク上のディスプレイを検索(&S)',
    'Debug': 'デバッグ',
    'Broadcast search': 'ブロードキャスト検索',
    'Searches for displays on this network segment using UDP Broadcast':
        'UDPブロードキャストで、このネットワークセグメント上のディスプレイを検索します',
    'Targeted search': 'IPアドレス指定検索',
    'Searches for displays at specific IP addresses': '指定したIPアドレスのディスプレイを検索します',
    '&Configure Targeted search...': 'IPアドレス指定検索の設定(&C)...',
    'Create firmware &USB drive by model...': 'モデルを指定してファームウェアUSBドライブを作成(&U)...',
    'Download firmware for offline use...': 'オフライン用のファームウェアをダウンロード...',
    'Selected': '選択中のディスプレイ',
    'Cancel all queued updates via LAN': '待機中のLAN更新をすべてキャンセル',
    'Cancel running updates via LAN...': '実行中のLAN更新をキャンセル...',
    ('A running update can be cancelled only until the display starts writing the new firmware. '
     'After that point it cannot be cancelled and runs to its end.'):
        '実行中の更新は、ディスプレイが新しいファームウェアの書き込みを始めるまでキャンセルできます。'
        'それ以降はキャンセルできず、最後まで実行されます。',
    ('None of the %1 running update(s) can be cancelled now.', '1=number of displays'):
        '実行中の%1件の更新は、いずれも今はキャンセルできません。',
    ('%1 running update(s) can be cancelled now.', '1=number of displays'):
        '実行中の更新のうち%1件を今キャンセルできます。',
    ('%1 display(s) are already writing firmware and will finish.', '1=number of displays'):
        '%1台のディスプレイはすでにファームウェアを書き込んでおり、最後まで実行されます。',
    'Cancel these updates?': 'これらの更新をキャンセルしますか？',
    'Application settings...': 'アプリケーション設定...',
    'Generate file hash info': 'ファイルのハッシュ情報を生成',
    'Clear downloaded firmware files': 'ダウンロードしたファームウェアファイルを削除',
    'Open firmware download folder': 'ファームウェアのダウンロードフォルダーを開く',
    'Show Asset Tag column': '「資産タグ」列を表示',
    'Show MAC Address column': '「MACアドレス」列を表示',
    'About...': 'バージョン情報...',
    'Check for updates': 'アプリケーションの更新を確認',
    'View README': 'READMEを表示',
    'Cancel downloads': 'ダウンロードをキャンセル',
    'Firmware update is in progress.\n\nAre you sure you want to quit?':
        'ファームウェアを更新中です。\n\n終了してもよろしいですか？',
    'Open File Location': 'ファイルの場所を開く',
    'File does not exist': 'ファイルが存在しません',
    'Unable to open file location': 'ファイルの場所を開けません',
    'Firmware database version: %1<br>': 'ファームウェアデータベースのバージョン：%1<br>',
    'Unable to open README file.': 'READMEファイルを開けません。',
    # README window (the guide inside the application when no browser is available)
    ('ReadmeWindow', 'Back', None): '戻る',
    ('ReadmeWindow', 'Forward', None): '進む',
    ('ReadmeWindow', 'Unable to open %1.', None): '%1を開けません。',

    # --- Status bar ----------------------------------------------------------------
    'Searching...': '検索中...',
    'Search error': '検索エラー',
    ('Searching... Found %1 display(s) on LAN', '1=number of displays found'):
        '検索中... LAN上で%1台のディスプレイが見つかりました',
    ('Found %1 display(s) on LAN', '1=number of displays'): 'LAN上で%1台のディスプレイが見つかりました',
    'Refreshing display information from %1 display(s)...': '%1台のディスプレイの情報を再取得しています...',
    'Updating firmware on %1 display(s) via LAN. %2 display(s) are queued.':
        'LAN経由で%1台のディスプレイのファームウェアを更新しています。%2台が待機中です。',
    (' Total estimated time remaining: %1:%2', '1=minutes 2=seconds'): ' 全体の残り時間（目安）：%1:%2',
    'Update finished': '更新が終了しました',
    ('Downloading %1 files', '1=number of downloads'): '%1個のファイルをダウンロード中',
    ('Downloading %1% %2', '1=progress percentage 2=message'): 'ダウンロード中 %1% %2',
    'Download canceled': 'ダウンロードをキャンセルしました',
    'No Files to clear': '削除するファイルはありません',
    'Files cleared': 'ファイルを削除しました',
    'Downloaded %1 firmware definitions': '%1件のファームウェア定義をダウンロードしました',
    '%1 local file firmware definitions': 'ローカルファイルのファームウェア定義：%1件',
    'Error %1 downloading firmware definitions. Check Internet connection and restart.':
        'ファームウェア定義のダウンロードでエラー%1が発生しました。インターネット接続を確認して、再起動してください。',

    # --- Download results --------------------------------------------------------------
    'No error': 'エラーなし',
    'Error: Download file is corrupted (checksum failed).': 'エラー：ダウンロードしたファイルが破損しています（チェックサム不一致）。',
    'Error: Unable to save the firmware file.': 'エラー：ファームウェアファイルを保存できません。',
    'Error: Unable to delete existing firmware file.': 'エラー：既存のファームウェアファイルを削除できません。',
    'An error occurred while downloading the firmware. Check Internet connectivity and try again.':
        'ファームウェアのダウンロード中にエラーが発生しました。インターネット接続を確認して、もう一度お試しください。',
    'Error: Unable to extract the firmware file.': 'エラー：ファームウェアファイルを展開できません。',
    'Error: Download canceled.': 'エラー：ダウンロードがキャンセルされました。',
    'Unknown error: %1': '不明なエラー：%1',

    # --- Information panel ----------------------------------------------------------------
    _IMG1 + ' Unable to download firmware definitions': _IMG1 + ' ファームウェア定義をダウンロードできません',
    'Check the Internet connection and restart this application.':
        'インターネット接続を確認して、このアプリケーションを再起動してください。',
    'Select a row in the table above to see details of a detected display':
        '上の表で行を選択すると、検出したディスプレイの詳細が表示されます',
    _IMG1 + ' Right-click a row for additional operations and settings.':
        _IMG1 + ' 行を右クリックすると、その他の操作や設定を行えます。',
    "Didn't find a display?": 'ディスプレイが見つかりませんか？',
    'If the display is located on another subnet, or across a VPN, managed switch, or router, use the '
    + _IMG1 + " <b>'Configure Targeted network search'</b> function on the <b>'Tools'</b> menu and enter the IP "
    'addresses to search, then use ' + _IMG2 + " <b>'Targeted search'</b>.":
        'ディスプレイが別のサブネットにある場合や、VPN、マネージドスイッチ、ルーターの先にある場合は、'
        '<b>「ツール」</b>メニューの' + _IMG1 + ' <b>「IPアドレス指定検索の設定」</b>で検索するIPアドレスを入力し、'
        + _IMG2 + ' <b>「IPアドレス指定検索」</b>を実行してください。',
    'Create a firmware USB drive': 'ファームウェアUSBドライブの作成',
    "Create a USB drive with the latest firmware for a supported display model and update it via the display's "
    'USB port. Use ' + _IMG1 + "<b>'Create firmware USB drive by model'</b> on the <b>'Tools'</b> menu.":
        '対応するディスプレイモデルの最新ファームウェアを入れたUSBドライブを作成し、ディスプレイのUSBポートから更新できます。'
        '<b>「ツール」</b>メニューの' + _IMG1 + '<b>「モデルを指定してファームウェアUSBドライブを作成」</b>を使用してください。',
    _IMG1 + ' Newer application needed': _IMG1 + ' 新しいアプリケーションが必要です',
    'Application build %1 is required to update this display via LAN. Please update this application to the '
    'latest version.':
        'このディスプレイをLAN経由で更新するには、アプリケーションのビルド%1が必要です。このアプリケーションを最新版に更新してください。',
    'Updating...': '更新中...',
    _IMG1 + ' The firmware update is in progress.': _IMG1 + ' ファームウェアを更新しています。',
    'Queued...': '待機中...',
    _IMG1 + ' The firmware update is queued and is waiting for other displays to finish.':
        _IMG1 + ' ファームウェアの更新は待機中です。他のディスプレイの更新が終わるのを待っています。',
    _IMG1 + ' The firmware has been successfully updated.': _IMG1 + ' ファームウェアは正常に更新されました。',
    _IMG1 + ' An error occurred during the firmware update': _IMG1 + ' ファームウェアの更新中にエラーが発生しました',
    "'%1' See the " + _IMG2 + ' Log output for details. Check network connection and display power status, then '
    'attempt the firmware update again.':
        '「%1」詳しくは' + _IMG2 + ' ログを参照してください。ネットワーク接続とディスプレイの電源状態を確認してから、'
        'もう一度ファームウェアを更新してください。',
    'Please login to the display here <a href="http://%1/">%1</a> to unlock it and allow firmware updates, then '
    'search the network again or refresh the display information (' + _IMG3 + " right-click the table row, or "
    "select from the <b>'Tools'</b> menu). The USER NAME is the MONITOR NAME (default is <b>'%2'</b> unless "
    'changed).':
        'こちら <a href="http://%1/">%1</a> からディスプレイにログインしてロックを解除し、ファームウェアの更新を許可してから、'
        'ネットワークを再検索するか、ディスプレイ情報を再取得してください（' + _IMG3 + ' 表の行を右クリックするか、'
        + _ROW_MENU + '）。ユーザー名はモニター名です（変更していなければ<b>「%2」</b>）。',
    _IMG1 + ' Error: The display is currently locked': _IMG1 + ' エラー：ディスプレイがロックされています',
    _IMG1 + ' Error: The IP address for the Firmware update is unreachable':
        _IMG1 + ' エラー：ファームウェア更新用のIPアドレスに到達できません',
    'This can be because:<br>1. The display is currently powered off or is in the process of initializing. Power '
    "on the display (click the power icon in the table above and select <b>'Power On'</b>) and allow a few seconds "
    'to initialize, then search the network again.<br>2. The display was powered off when the network was '
    "searched. Search the network again.<br>3. The IP address of the 'Media Player' (used by the firmware update) "
    'is not correctly configured on the display. Please configure the IP address here <a href="http://%1/">%1</a>.':
        '次の原因が考えられます：<br>1. ディスプレイの電源が切れているか、起動処理中です。ディスプレイの電源を入れ'
        '（上の表の電源アイコンをクリックして<b>「電源オン」</b>を選択）、起動するまで数秒待ってから、ネットワークを再検索してください。'
        '<br>2. ネットワークを検索したときにディスプレイの電源が切れていました。ネットワークを再検索してください。'
        '<br>3. ファームウェアの更新に使う「Media Player」のIPアドレスがディスプレイで正しく設定されていません。'
        'こちら <a href="http://%1/">%1</a> でIPアドレスを設定してください。',
    _IMG1 + ' Info: Display information not available while Power is Off':
        _IMG1 + ' 情報：電源オフの間はディスプレイ情報を取得できません',
    "This display model requires to be powered on to report all display information. Change the Power State to "
    "<b>'On'</b> and refresh the display information (" + _IMG1 + " right-click the table row, or select from the "
    "<b>'Tools'</b> menu).":
        'このディスプレイモデルは、電源がオンでないとすべての情報を取得できません。電源状態を<b>「オン」</b>に変更してから、'
        'ディスプレイ情報を再取得してください（' + _IMG1 + ' 表の行を右クリックするか、' + _ROW_MENU + '）。',
    _IMG1 + ' Info: Display information not available when using the R-Format command setting':
        _IMG1 + ' 情報：コマンド形式がR-Formatの場合はディスプレイ情報を取得できません',
    "This display model requires the <b>'Command Format'</b> setting on the display to be set to <b>'K-Format'</b> "
    "to use this software. Please make sure the correct <b>'Command Format'</b> setting is selected on the display.":
        'このソフトウェアを使用するには、ディスプレイの<b>「Command Format」</b>設定を<b>「K-Format」</b>にする必要があります。'
        'ディスプレイで正しい<b>「Command Format」</b>設定が選択されていることを確認してください。',
    _IMG1 + ' Error: Power State is Off': _IMG1 + ' エラー：電源状態がオフです',
    "To update the firmware, this display must be powered on. Click the 'Power State entry in the table to change "
    "it to <b>'On'</b>.":
        'ファームウェアを更新するには、ディスプレイの電源がオンである必要があります。表の「電源状態」欄をクリックして'
        '<b>「オン」</b>に変更してください。',
    _IMG1 + ' HTTP Server disabled': _IMG1 + ' HTTPサーバーが無効です',
    "The 'HTTP Server' on the display is currently disabled. This must be enabled to update firmware via LAN. "
    'Change the setting on the display via the OSD then search the network again or refresh the display '
    'information (' + _IMG2 + ' right-click the table row and select ' + _IMG1 + " <b>'Refresh display "
    "information'</b>, or select from the <b>'Tools'</b> menu)":
        'ディスプレイの「HTTPサーバー」が無効になっています。LAN経由でファームウェアを更新するには、これを有効にする必要があります。'
        'ディスプレイのOSDで設定を変更してから、ネットワークを再検索するか、ディスプレイ情報を再取得してください'
        '（' + _IMG2 + ' 表の行を右クリックして' + _IMG1 + ' <b>「ディスプレイ情報を再取得」</b>を選択するか、' + _ROW_MENU + '）',
    _IMG1 + " Info: Manual setting of <b>'Power Save Mode'</b> required after update":
        _IMG1 + ' 情報：更新後に<b>「省電力モード」</b>の手動設定が必要です',
    "The display's Power Save Mode is <b>'%1'</b> and will be automatically changed to <b>'Off'</b> as the "
    'firmware update is applied. Please manually change this setting back once the firmware update is complete '
    '(' + _IMG2 + ' right-click the table row and select the Power Save Mode).':
        'ディスプレイの省電力モードは<b>「%1」</b>ですが、ファームウェアの更新を適用するときに自動的に<b>「オフ」</b>に変更されます。'
        '更新が完了したら、この設定を手動で元に戻してください（' + _IMG2 + ' 表の行を右クリックして省電力モードを選択します）。',
    _IMG1 + ' Info: Manual AC power cycle required after update':
        _IMG1 + ' 情報：更新後にAC電源の手動での入れ直しが必要です',
    'The display will require a manual AC power cycle after the firmware update is complete.':
        'ファームウェアの更新が完了したら、ディスプレイのAC電源を手動で入れ直す必要があります。',
    _IMG1 + ' Info: Manual AC power cycle required to complete the firmware update':
        _IMG1 + ' 情報：ファームウェアの更新を完了するには、AC電源の手動での入れ直しが必要です',
    "Please manually cycle the display's AC power to complete the update process.":
        '更新を完了するには、ディスプレイのAC電源を手動で入れ直してください。',
    _IMG1 + ' Firmware is up to date': _IMG1 + ' ファームウェアは最新です',
    'Currently installed firmware version %1 is the latest available. It is not necessary to update the firmware.':
        'インストールされているファームウェアのバージョン%1が最新です。ファームウェアを更新する必要はありません。',
    'No firmware available': '提供中のファームウェアはありません',
    'There is currently no firmware available for this display model.':
        '現在、このディスプレイモデル用に提供されているファームウェアはありません。',
    'Unable to compare firmware versions': 'ファームウェアのバージョンを比較できません',
    'The current firmware version cannot be determined.': '現在のファームウェアのバージョンを特定できません。',
    _IMG1 + ' Error: Unable to communicate with display': _IMG1 + ' エラー：ディスプレイと通信できません',
    'The display may be powered off or is in the process of initializing. Power on the display (click the power '
    "icon in the table above and select <b>'Power On'</b>) and allow a few seconds to initialize, then search the "
    'network again or refresh the display information (' + _IMG2 + ' right-click the table row and select '
    + _IMG1 + " <b>'Refresh display information'</b>, or select from the <b>'Tools'</b> menu)":
        'ディスプレイの電源が切れているか、起動処理中の可能性があります。ディスプレイの電源を入れ（上の表の電源アイコンを'
        'クリックして<b>「電源オン」</b>を選択）、起動するまで数秒待ってから、ネットワークを再検索するか、ディスプレイ情報を'
        '再取得してください（' + _IMG2 + ' 表の行を右クリックして' + _IMG1 + ' <b>「ディスプレイ情報を再取得」</b>を選択するか、'
        + _ROW_MENU + '）',
    _IMG1 + ' New firmware %2 available': _IMG1 + ' 新しいファームウェア%2があります',
    'New firmware version %1 is available for this display. Currently installed firmware is version %2.':
        'このディスプレイ用の新しいファームウェア（バージョン%1）があります。現在インストールされているファームウェアはバージョン%2です。',
    _IMG1 + ' Firmware Change List': _IMG1 + ' ファームウェアの変更点',
    'All changes from the installed version %1 to the latest version %2:':
        'インストール済みのバージョン%1から最新のバージョン%2までのすべての変更点：',
    'Approximate time to update firmware': 'ファームウェア更新の所要時間（目安）',
    ('%1 minutes', '1=update time in minutes'): '%1分',
    'Update via LAN': 'LAN経由の更新',
    'Supported': '対応',
    'Not supported': '非対応',
    'Requires manual AC power cycle after LAN update': 'LAN経由の更新後のAC電源の手動入れ直し',
    ('Yes', 'ManualPowerCycleRequired'): '必要',
    ('No', 'ManualPowerCycleRequired'): '不要',
    ('N/A', 'ManualPowerCycleRequired unknown'): '該当なし',
    'Update via USB': 'USB経由の更新',
    'Firmware Update Information': 'ファームウェア更新情報',
    'In progress': '更新中',
    'Finished (waiting for restart)': '完了（再起動待ち）',
    'Normal operation': '通常動作',
    'Firmware Update Power LED sequence': 'ファームウェア更新中の電源LED表示',
    'Model': 'モデル',
    'Serial number': 'シリアル番号',
    'MAC Address': 'MACアドレス',
    'Main IP address': 'メインIPアドレス',
    'Firmware update IP address': 'ファームウェア更新用IPアドレス',
    'Display Information': 'ディスプレイ情報',
    'Component': 'コンポーネント',
    'Main': 'メイン',
    'Current': '現在',
    ('DescriptionHtml', 'Available', None): '最新',
    'Firmware %1': 'ファームウェア%1',
    'Firmware Version Information': 'ファームウェアのバージョン情報',
    _IMG1 + ' Product Documentation': _IMG1 + ' 製品ドキュメント',
    _IMG1 + ' The firmware version could not be read': _IMG1 + ' ファームウェアのバージョンを読み取れませんでした',
    'The display is on and answers, but did not report its firmware version, so it cannot be compared with the '
    'available firmware. Try the following:<br>1. Wait a minute for the display to finish starting, then refresh the '
    'display information (' + _IMG2 + ' right-click the table row and select ' + _IMG1
    + " <b>'Refresh display information'</b>, or select from the <b>'Tools'</b> menu).<br>2. Make sure no other "
    'control application is connected to the display at the same time, then refresh again.<br>3. Switch the display '
    'off and on with its main power switch, wait until it has started, and search the network again.':
        'ディスプレイの電源は入っていて応答もありますが、ファームウェアのバージョンが報告されなかったため、提供中の'
        'ファームウェアと比較できません。次の操作をお試しください：<br>1. ディスプレイの起動が完了するまで1分ほど待ってから、'
        'ディスプレイ情報を再取得します（' + _IMG2 + ' 表の行を右クリックして' + _IMG1
        + ' <b>「ディスプレイ情報を再取得」</b>を選択するか、' + _ROW_MENU + '）。<br>2. 同時にほかの制御アプリケーションが'
        'ディスプレイに接続していないことを確認してから、もう一度再取得します。<br>3. ディスプレイの主電源スイッチで電源を'
        '切って入れ直し、起動が完了してからネットワークを再検索します。',
    _IMG1 + ' Update via USB drive only': _IMG1 + ' USBドライブ経由の更新のみ',
    'This display model cannot be updated via LAN. To update it with a USB drive:<br>1. Insert a USB drive into this '
    'computer and click <a href="%1"><b>\'Create firmware USB drive for selected display...\'</b></a> (the button '
    'below the table). The firmware is downloaded, checked and copied onto the drive.<br>2. Remove the drive safely, '
    "plug it into the display's USB port and follow the instructions on the display's screen. Do not switch the "
    'display off while it updates.<br>3. When the display has restarted, search the network again to check the '
    'installed version.':
        'このディスプレイモデルはLAN経由では更新できません。USBドライブで更新するには：<br>1. このコンピューターにUSB'
        'ドライブを挿し、<a href="%1"><b>「選択したディスプレイのファームウェアUSBドライブを作成...」</b></a>（表の下の'
        'ボタン）をクリックします。ファームウェアがダウンロード・確認され、ドライブにコピーされます。<br>2. ドライブを安全に'
        '取り外してディスプレイのUSBポートに挿し、ディスプレイの画面の指示に従います。更新中はディスプレイの電源を切らないで'
        'ください。<br>3. ディスプレイが再起動したら、ネットワークを再検索してインストールされたバージョンを確認します。',
    'A USB drive can be created when no search, download or update is running.':
        'USBドライブは、検索・ダウンロード・更新が実行されていないときに作成できます。',
    'Not suitable: this firmware needs a drive formatted as %1':
        '使用不可：このファームウェアには%1でフォーマットされたドライブが必要です',
    '&Theme': 'テーマ(&T)',
    '&System': 'システム(&S)',
    '&Light': 'ライト(&L)',
    '&Dark': 'ダーク(&D)',
    "Follows the desktop's light or dark appearance": 'デスクトップのライト／ダークの外観に合わせます',
    ('%1. %2<br>', '1=counter for fw change list 2=text for change information'): '%1. %2<br>',
    ('Flashing <font color="#00ff00"><b>GREEN</b></font>', 'powerLEDBlinkCodeToString'):
        '<font color="#00ff00"><b>緑</b></font>の点滅',
    ('Flashing <font color="green"><b>GREEN</b></font>', 'powerLEDBlinkCodeToString'):
        '<font color="green"><b>緑</b></font>の点滅',
    ('Alternating <font color="red"><b>RED</b></font> / <font color="#00ff00"><b>GREEN</b></font>',
     'powerLEDBlinkCodeToString'):
        '<font color="red"><b>赤</b></font>と<font color="#00ff00"><b>緑</b></font>の交互点滅',
    ('Alternating <font color="red"><b>RED</b></font> / <font color="green"><b>GREEN</b></font>',
     'powerLEDBlinkCodeToString'):
        '<font color="red"><b>赤</b></font>と<font color="green"><b>緑</b></font>の交互点滅',
    ('Flashing <font color="red"><b>RED</b></font>', 'powerLEDBlinkCodeToString'):
        '<font color="red"><b>赤</b></font>の点滅',
    ('Flashing <font color="blue"><b>BLUE</b></font>', 'powerLEDBlinkCodeToString'):
        '<font color="blue"><b>青</b></font>の点滅',
    ('Flashing <font color="orange"><b>ORANGE</b></font>', 'powerLEDBlinkCodeToString'):
        '<font color="orange"><b>オレンジ</b></font>の点滅',
    ('Continuous <font color="blue"><b>BLUE</b></font>', 'powerLEDBlinkCodeToString'):
        '<font color="blue"><b>青</b></font>の点灯',
    ('Unknown', 'powerLEDBlinkCodeToString'): '不明',

    # --- Application update check ----------------------------------------------------------
    '<br>The following changes have been made in this version:<br>%1<br>':
        '<br>このバージョンでの変更点は次のとおりです：<br>%1<br>',
    ('<html>A newer version %1 is <a href="%2">available for download</a>.%3</html>',
     '1=latest version 2=URL link 3=changes list'):
        '<html>新しいバージョン%1を<a href="%2">ダウンロードできます</a>。%3</html>',
    'No newer updates are available. You are using the latest version.':
        '新しい更新はありません。最新のバージョンを使用しています。',
    'Error: Unable to retrieve latest version information.': 'エラー：最新バージョンの情報を取得できません。',

    # --- Update confirmation ---------------------------------------------------------------
    'See note 1. ': '注1を参照。 ',
    'See note 2. ': '注2を参照。 ',
    'See note 3. ': '注3を参照。 ',
    ('Current setting is &quot;%1&quot;.', '1=text of power save mode'): '現在の設定は「%1」です。',
    ('The firmware on the following %1 display(s) is about to be updated.<br>', '1=number of displays'):
        '次の%1台のディスプレイのファームウェアを更新します。<br>',
    '<table table border="1" cellpadding="5" cellspacing="0"><thead><tr><td bgcolor="%1">#</td><td bgcolor="%1">'
    'Model</td><td bgcolor="%1">Serial Number</td><td bgcolor="%1">Asset Tag</td><td bgcolor="%1">IP Address</td>'
    '<td bgcolor="%1">Notes</td></tr></thead>':
        '<table table border="1" cellpadding="5" cellspacing="0"><thead><tr><td bgcolor="%1">#</td><td bgcolor="%1">'
        'モデル</td><td bgcolor="%1">シリアル番号</td><td bgcolor="%1">資産タグ</td><td bgcolor="%1">IPアドレス</td>'
        '<td bgcolor="%1">備考</td></tr></thead>',
    '<table table border="1" cellpadding="5" cellspacing="0"><thead><tr><td bgcolor="%1">#</td><td bgcolor="%1">'
    'Model</td><td bgcolor="%1">Serial Number</td><td bgcolor="%1">IP Address</td><td bgcolor="%1">Notes</td></tr>'
    '</thead>':
        '<table table border="1" cellpadding="5" cellspacing="0"><thead><tr><td bgcolor="%1">#</td><td bgcolor="%1">'
        'モデル</td><td bgcolor="%1">シリアル番号</td><td bgcolor="%1">IPアドレス</td><td bgcolor="%1">備考</td></tr>'
        '</thead>',
    '<b>Note 1: ' + _IMG1 + ' Display will require a manual AC power cycle after the firmware update is '
    'completed.</b><br>':
        '<b>注1：' + _IMG1 + ' ファームウェアの更新が完了したら、ディスプレイのAC電源を手動で入れ直す必要があります。</b><br>',
    "<b>Note 2: The display's &quot;Power Save Mode&quot; will be automatically changed to &quot;Off&quot; while "
    'the firmware update is applied. Please manually change this setting back once the firmware update is '
    'completed.</b><br>':
        '<b>注2：ファームウェアの更新を適用する間、ディスプレイの「省電力モード」は自動的に「オフ」に変更されます。'
        '更新が完了したら、この設定を手動で元に戻してください。</b><br>',
    '<b>Note 3: The display\u2019s &quot;Power Save Mode&quot; will automatically switch to &quot;Normal&quot; '
    'prior to applying the firmware update. This change enables the display to communicate fully while in '
    'standby. Consequently, the power consumption in standby mode will increase slightly.</b><br>':
        '<b>注3：ファームウェアの更新を適用する前に、ディスプレイの「省電力モード」は自動的に「ノーマル」に切り替わります。'
        'これにより、スタンバイ中もディスプレイがすべての通信を行えるようになります。その結果、スタンバイ時の消費電力がわずかに増えます。</b><br>',
    '<b>Note 3: Do not remove the video signal from the display during the firmware update process.</b><br>':
        '<b>注3：ファームウェアの更新中は、ディスプレイの映像信号を外さないでください。</b><br>',
    '<br>The update process will take at least %1 minutes, during which time the screens will go blank and the '
    'displays will be inoperable.<br>':
        '<br>更新には少なくとも%1分かかります。その間、画面には何も表示されず、ディスプレイは操作できません。<br>',
    '<br><b>Are you sure you want to proceed?</b>': '<br><b>続行してもよろしいですか？</b>',

    # --- Update cautions ----------------------------------------------------------------
    'Firmware Update Cautions': 'ファームウェア更新の注意事項',
    'Please carefully read the following caution items before performing a firmware update:':
        'ファームウェアを更新する前に、次の注意事項をよくお読みください：',
    '<html><head/><body><p>1. Firmware updates are recommended if the new version offers necessary new '
    'functionality, fixes an issue being experienced, or includes security updates. </p><p>2. Ensure you have '
    'physical access to the displays in case LAN updates fail and manual recovery is needed. </p><p>3. Do not '
    'update displays used for critical applications or schedules without first preparing contingency plans in '
    'case the LAN update process fails. </p><p>4.\xa0Do not turn off or disconnect the power during the firmware '
    'update process. </p><p>5. Do not close this application while a firmware update is in progress. </p><p>6. Do '
    'not disconnect the network while a firmware update is in progress. </p><p>7. When updating multiple '
    'displays, it is recommended to first test the update process on a single display or a small number of '
    'displays. </p><p>8. Do not turn off displays that have finished updating when they are connected in a daisy '
    'chain through the built-in LAN hub if other displays further along the chain are still updating. Wait until '
    'all displays have finished updating. </p><p>9. Try to reduce or eliminate other heavy network traffic that '
    'could interfere with the firmware update. </p><p>10.\xa0Updating through a VPN or other remote network '
    'requires extra caution because the connection might drop or become slow, leading to a failed update. </p>'
    '<p>11. On some display models, the firmware update progress indicator may stay at 0% or not advance for '
    'several minutes. This is normal. </p><p>12.\xa0Some displays might briefly flash the &quot;Finished&quot; '
    'power LED sequence during firmware updates. Check the Status indicator in the application to verify the '
    "update is complete. </p><p>13.\xa0A negative time estimate doesn't indicate failure. Sometimes, a firmware "
    'update might take longer than usual. An update failure will eventually timeout. </p><p>14.\xa0If a lock '
    'password is required because the display\u2019s SECURITY PASSWORD function is enabled, it\u2019s best to '
    'temporarily disable the SECURITY feature before updating the firmware\u2014especially when updating multiple '
    'displays. </p><p>15. Prevent this PC from restarting, entering sleep mode, or applying Windows updates while '
    'a firmware update is in progress.</p></body></html>':
        '<html><head/><body>'
        '<p>1. ファームウェアの更新は、新しいバージョンに必要な新機能がある場合、発生している問題が修正されている場合、'
        'またはセキュリティ更新が含まれている場合にお勧めします。</p>'
        '<p>2. LAN経由の更新に失敗して手動での復旧が必要になる場合に備えて、ディスプレイの設置場所に直接行けるようにしておいてください。</p>'
        '<p>3. 重要な用途やスケジュール運用に使用しているディスプレイは、LAN経由の更新に失敗した場合の対応策を準備してから更新してください。</p>'
        '<p>4. ファームウェアの更新中は、電源を切ったり電源ケーブルを抜いたりしないでください。</p>'
        '<p>5. ファームウェアの更新中は、このアプリケーションを終了しないでください。</p>'
        '<p>6. ファームウェアの更新中は、ネットワークを切断しないでください。</p>'
        '<p>7. 複数のディスプレイを更新する場合は、まず1台または少数のディスプレイで更新を試すことをお勧めします。</p>'
        '<p>8. 内蔵LANハブでデイジーチェーン接続している場合、チェーンの先のディスプレイがまだ更新中のときは、'
        '更新が終わったディスプレイの電源を切らないでください。すべてのディスプレイの更新が終わるまでお待ちください。</p>'
        '<p>9. ファームウェアの更新を妨げるおそれのある、ほかの大量のネットワーク通信はできるだけ減らすか、止めてください。</p>'
        '<p>10. VPNなどのリモートネットワーク経由で更新する場合は、接続が切れたり遅くなったりして更新に失敗するおそれがあるため、'
        '特に注意してください。</p>'
        '<p>11. 一部のディスプレイモデルでは、ファームウェア更新の進行状況が0%のまま数分間進まないことがありますが、正常です。</p>'
        '<p>12. 一部のディスプレイでは、ファームウェアの更新中に電源LEDが一時的に「完了」のパターンで点滅することがあります。'
        '更新が完了したかどうかは、このアプリケーションの「ステータス」で確認してください。</p>'
        '<p>13. 残り時間の目安がマイナスになっても、失敗したわけではありません。ファームウェアの更新に通常より時間がかかることがあります。'
        '更新に失敗した場合は、やがてタイムアウトになります。</p>'
        '<p>14. ディスプレイのSECURITY PASSWORD機能が有効でロックパスワードが必要な場合は、ファームウェアを更新する前に'
        'SECURITY機能を一時的に無効にすることをお勧めします。複数のディスプレイを更新する場合は特にそうしてください。</p>'
        '<p>15. ファームウェアの更新中は、このPCが再起動したり、スリープ状態になったり、Windows Updateを適用したりしないようにしてください。</p>'
        '</body></html>',
    'I have read and understood these caution items': '上記の注意事項を読み、理解しました',

    # --- Offline firmware download -----------------------------------------------------------
    'Download firmware for offline use': 'オフライン用のファームウェアのダウンロード',
    'Download firmware for later use with displays on a LAN that does not have an Internet connection. <br>Select '
    'which display models firmware to download. Other models that share the same firmware file will be '
    'automatically selected. <br>Disabled items already have the latest firmware version downloaded.':
        'インターネットに接続されていないLAN上のディスプレイで後から使うために、ファームウェアをダウンロードします。<br>'
        'ファームウェアをダウンロードするディスプレイモデルを選択してください。同じファームウェアファイルを使うほかのモデルも'
        '自動的に選択されます。<br>選択できない項目は、最新のファームウェアをダウンロード済みです。',
    'Status:': '状態：',
    (' (%1)', '1=info about serial number restriction'): ' （%1）',
    'Ready': '準備完了',
    ('Ready', 'fw download is complete'): '準備完了',
    'Firmware download': 'ファームウェアのダウンロード',
    ('Downloading...', 'fw is downloading'): 'ダウンロード中...',
    ('Downloaded %1 of %2 files (%3)',
     '1=files remaining, 2=total files to download 3=download speed with its unit'):
        '%2個中%1個のファイルをダウンロードしました（%3）',

    # --- Update job status ------------------------------------------------------------------
    'Idle': 'アイドル',
    'Queued': '待機中',
    'Running': '実行中',
    'Complete.': '完了。',
    'Error: Update failed.': 'エラー：更新に失敗しました。',
    'Error: Unable to communicate via HTTP.': 'エラー：HTTPで通信できません。',
    'Error: Unable to upload file.': 'エラー：ファイルをアップロードできません。',
    'Error: Timeout.': 'エラー：タイムアウトしました。',
    'Error: Upload retry failed.': 'エラー：アップロードの再試行に失敗しました。',
    'Upload failed. Retrying...': 'アップロードに失敗しました。再試行しています...',
    'Error: This display series has no firmware update over the LAN.':
        'エラー：このディスプレイシリーズはLAN経由のファームウェア更新に対応していません。',
    ("Error: Update failed, and the display's HTTP server, switched on for the update, could not be switched "
     "off again. Please disable it on the display."):
        'エラー：更新に失敗しました。また、更新のために有効にしたディスプレイのHTTPサーバーを無効に戻せませんでした。'
        'ディスプレイでHTTPサーバーを無効にしてください。',
    'Error: Update failed: the display refused a request over the control link.':
        'エラー：更新に失敗しました。ディスプレイがコントロールリンク経由の要求を拒否しました。',
    'Cancelled.': 'キャンセルしました。',
    ('Status: %1', '1=number (for unknown status type)'): 'ステータス：%1',

    # --- Table context menus ----------------------------------------------------------------
    'Context menu': 'コンテキストメニュー',
    ('Set "Power Save Mode" to "Auto Power Save"', 'right-click menu'): '「省電力モード」を「自動省電力」に設定',
    ('Set "Power Save Mode" to "Auto Standby"', 'right-click menu'): '「省電力モード」を「自動スタンバイ」に設定',

    # --- Application settings ---------------------------------------------------------------
    'Application settings': 'アプリケーション設定',
    'Simultaneous update limit': '同時更新数の上限',
    'Limits the number of active firmware updates. If the amount selected for update exceeds this number, the '
    'displays queue until others finish.':
        '同時に実行するファームウェア更新の数を制限します。更新対象として選択した台数がこの数を超えると、'
        '残りのディスプレイはほかの更新が終わるまで待機します。',
    'Single display only': '1台ずつ',
    'Up to 5 displays (default)': '最大5台（既定）',
    'Up to 20 displays': '最大20台',
    'Legacy display model support': '旧モデルのサポート',
    'Applying firmware updates on older legacy models requires extra caution, and updates should only be performed '
    'when necessary to resolve a particular issue being experienced that is addressed in a newer firmware release. '
    'Please contact technical support for assistance with these models.':
        '旧モデルのファームウェア更新には特に注意が必要です。更新は、実際に発生している問題が新しいファームウェアで'
        '解決されていて、その解決に必要な場合にのみ行ってください。これらのモデルについては、テクニカルサポートにお問い合わせください。',
    'Enable firmware updates on legacy display models': '旧モデルのファームウェア更新を有効にする',

    # --- Display table ---------------------------------------------------------------------
    ('Update', 'action column - update'): '更新',
    ('Overwrite', 'action column - if fw is same'): '上書き',
    'Version info not available from the display': 'ディスプレイからバージョン情報を取得できません',
    ('None available for this model', 'no FW available'): 'このモデル用のファームウェアはありません',
    ('Unable to compare versions', 'fw version comparison failed'): 'バージョンを比較できません',
    'Up-to-date': '最新',
    ('DisplayListModel', 'Available', None): 'ダウンロード可能',
    ('%1% Downloading', '1=download percentage'): '%1% ダウンロード中',
    'Downloaded': 'ダウンロード済み',
    ('New version %1 available', '1=new version number'): '新しいバージョン%1があります',
    ('New version %1 downloaded', '1=new version number'): '新しいバージョン%1をダウンロード済み',
    ('Unknown', 'unable to check fw version'): '不明',
    'Uploading': 'アップロード中',
    'Updating': '更新中',
    'Completed: ': '完了： ',
    ('Updating %1% %2%3', '1=update percent complete 2=FW name 3=remaining time'): '更新中 %1% %2%3',
    ('Uploading %1% %2%3', '1=upload percent complete 2=FW name 3=remaining time'): 'アップロード中 %1% %2%3',
    ('Uploading %1% %2', '1=upload percent complete 2=remaining time'): 'アップロード中 %1% %2',
    (' Estimated time remaining: %1:%2', '1=min 2=sec'): ' 残り時間（目安）：%1:%2',
    'Need newer application build %1.': 'アプリケーションのビルド%1以降が必要です。',
    'Error: Display is currently locked.': 'エラー：ディスプレイがロックされています。',
    'Error: Firmware update IP address is unreachable.': 'エラー：ファームウェア更新用IPアドレスに到達できません。',
    'Power On required to report display information.': 'ディスプレイ情報の取得には電源オンが必要です。',
    'Unable to communicate with display.': 'ディスプレイと通信できません。',
    'Power state must be "On" to update firmware.': 'ファームウェアを更新するには電源状態が「オン」である必要があります。',
    'Power Save Mode will be changed to "Off"': '省電力モードは「オフ」に変更されます',
    'Firmware updates on legacy models is disabled. See Application settings.':
        '旧モデルのファームウェア更新は無効です。アプリケーション設定を参照してください。',
    'Update via USB only': 'USB経由の更新のみ',
    "Success. Please manually cycle the display's AC power.": '成功。ディスプレイのAC電源を手動で入れ直してください。',
    ('Right-click to refresh Display Information or change Power State', 'tool tip'):
        '右クリックでディスプレイ情報の再取得や電源状態の変更ができます',
    ('Action', 'column title'): '操作',
    ('Model Name', 'column title'): 'モデル名',
    ('Serial Number', 'column title'): 'シリアル番号',
    ('Asset Tag', 'column title'): '資産タグ',
    ('IP Address', 'column title'): 'IPアドレス',
    ('MAC Address', 'column title'): 'MACアドレス',
    ('Power State', 'column title'): '電源状態',
    ('Current Firmware', 'column title'): '現在のファームウェア',
    ('Firmware Availability', 'column title'): 'ファームウェアの提供状況',
    ('Status', 'column title'): 'ステータス',
    # --- USB drive dialog ---------------------------------------------------------------
    'Create Firmware USB Drive': 'ファームウェアUSBドライブの作成',
    'Prepares and makes ready the contents of a USB drive for updating the display firmware via USB. Connect a USB '
    'drive formatted as indicated below and select "Copy files". <br><br>When complete, follow the "USB Update '
    'Instructions" tab for using the drive to update the display firmware.':
        'USB経由でディスプレイのファームウェアを更新するためのUSBドライブを準備します。下に示す形式でフォーマットされた'
        'USBドライブを接続して、「ファイルをコピー」を選択してください。<br><br>完了したら、「USB更新の手順」タブの手順に従って、'
        'このドライブでディスプレイのファームウェアを更新してください。',
    'Firmware Information': 'ファームウェア情報',
    'Revision History': '改訂履歴',
    'USB update instructions': 'USB更新の手順',
    'Removable USB drives:': 'リムーバブルUSBドライブ：',
    '<html><head/><body><p>Refresh USB drive list</p></body></html>':
        '<html><head/><body><p>USBドライブの一覧を更新</p></body></html>',
    'Copy files': 'ファイルをコピー',
    'Firmware version:': 'ファームウェアのバージョン：',
    'Firmware revision:': 'ファームウェアのリビジョン：',
    'Applicable display models:': '対象のディスプレイモデル：',
    'Product documentation:': '製品ドキュメント：',
    'USB drive space required:': 'USBドライブの必要容量：',
    'Date released:': 'リリース日：',
    'Supported USB format(s):': '対応するUSBフォーマット：',
    'Usage restrictions:': '使用上の制限：',
    (', ', 'separator between models'): ', ',
    (', ', 'separator for file systems'): ', ',
    ('Unknown.', "if can't determine file size"): '不明',
    ('%1 %2', '1=file size 2=units'): '%1 %2',
    ('None', 'no restrictions'): 'なし',
    (' ', 'separator for region and description'): ' ',
    'FAT16': 'FAT16',
    'FAT32': 'FAT32',
    'NTFS': 'NTFS',
    '<b>Revision %1</b>': '<b>リビジョン%1</b>',
    '<b> (version %1)</b>': '<b>（バージョン%1）</b>',
    ':<br>': '：<br>',
    ('%1<br><br>', 'separator for USB instruction steps'): '%1<br><br>',
    ('<i><b>Step %1</b></i><br>%2<br><br>', '1=step count 2=instructions'): '<i><b>手順%1</b></i><br>%2<br><br>',
    'No instructions available.': '手順はありません。',
    'No suitably formatted USB drives found.': '適切な形式のUSBドライブが見つかりません。',
    'Select a suitably formatted USB drive.': '適切な形式のUSBドライブを選択してください。',
    '%1 GB': '%1 GB',
    '%1 MB': '%1 MB',
    '%2 (%1) [%3 %4]': '%2 (%1) [%3 %4]',
    ('Existing firmware files on drive %1 will be deleted. Proceed?', '1=drive name'):
        'ドライブ%1にある既存のファームウェアファイルは削除されます。続行しますか？',
    ('<img src=":/resources/warning.svg" width="16" height="16"><font color="red"> ', 'formatting for error message'):
        '<img src=":/resources/warning.svg" width="16" height="16"><font color="red"> ',
    ('Copying \'%1\'', '1=file name'): '「%1」をコピー中',
    ('Verifying \'%1\'', '1=file name'): '「%1」を検証中',
    'Copied firmware file(s) to USB drive.': 'ファームウェアファイルをUSBドライブにコピーしました。',
    'Ready.': '準備完了。',
    'Error: Invalid drive selected.': 'エラー：選択したドライブは無効です。',
    'Error: Unable to create the firmware folder on USB drive.': 'エラー：USBドライブにファームウェアフォルダーを作成できません。',
    'Error: Unable to copy file(s).': 'エラー：ファイルをコピーできません。',
    'Error: Copied file(s) failed verification.': 'エラー：コピーしたファイルの検証に失敗しました。',
    'Error: Source file(s) missing.': 'エラー：コピー元のファイルがありません。',
    'Error: Unable to delete existing files.': 'エラー：既存のファイルを削除できません。',
    'Error: Not enough free space on USB drive.': 'エラー：USBドライブの空き容量が足りません。',

    # --- Model search for a USB drive ------------------------------------------------------
    'Search display model': 'ディスプレイモデルの検索',
    'Start inputting the display model name, select a model from the list, then click OK to download the latest '
    'firmware to a USB drive.':
        'ディスプレイのモデル名を入力し、一覧からモデルを選択して「OK」をクリックすると、最新のファームウェアを'
        'ダウンロードしてUSBドライブを作成できます。',
    'Search model name:': 'モデル名の検索：',
    'Region variant:': '地域バリエーション：',
    'Model variant:': 'モデルバリエーション：',
    'Select the region variant.': '地域バリエーションを選択してください。',
    'Select the model variant.': 'モデルバリエーションを選択してください。',

    # --- Re-reading after an update, run reports, many rows, export, log file -------------
    'Verified: %1': '検証済み：%1',
    'Version mismatch: expected %1, display reports %2': 'バージョン不一致：期待値%1、ディスプレイの報告%2',
    'Not verified: display did not answer after restart': '未検証：再起動後にディスプレイが応答しませんでした',
    'Waiting for restart…': '再起動を待っています…',
    'Cancelled': 'キャンセルされました',
    'Not updated: the firmware file is not downloaded.': '更新されていません：ファームウェアファイルがダウンロードされていません。',
    'Not updated: no LAN update for this display.': '更新されていません：このディスプレイはLAN経由で更新できません。',
    'Not updated: the display left the list before its update started.':
        '更新されていません：更新の開始前にディスプレイが一覧からなくなりました。',
    "Success. Not verified: the display's AC power must be cycled by hand.":
        '成功。未検証：ディスプレイのAC電源を手動で入れ直す必要があります。',
    '%1 updated and verified': '%1台を更新して検証済み',
    '%1 failed': '%1台失敗',
    '%1 not verified': '%1台未検証',
    '%1 cancelled': '%1台キャンセル',
    '%1 skipped': '%1台スキップ',
    'Cannot create the report folder %1.': 'レポートフォルダー%1を作成できません。',
    'Cannot write the run report in %1: too many reports of the same time.':
        '%1に実行レポートを書き込めません：同じ時刻のレポートが多すぎます。',
    'Cannot write the run report %1: %2': '実行レポート%1を書き込めません：%2',
    'no answer': '応答なし',
    'update address unreachable': '更新用アドレスに到達できません',
    'power is not on': '電源がオンではありません',
    'HTTP server disabled': 'HTTPサーバーが無効です',
    ('%1 (%2)', '1=IP address 2=reason'): '%1（%2）',
    ('%1 and %2 more', '1=list 2=count'): '%1、ほか%2台',
    ('%1 ticked displays cannot be updated via LAN: %2', '1=count 2=addresses with reasons'):
        'チェックした%1台のディスプレイはLAN経由で更新できません：%2',
    '%1 of the ticked displays are hidden by the filter and will be updated too.':
        'チェックしたディスプレイのうち%1台はフィルターで非表示ですが、これらも更新されます。',
    'Ticked': 'チェック済み',
    'Export display list…': 'ディスプレイ一覧のエクスポート…',
    'Export display list': 'ディスプレイ一覧のエクスポート',
    'Copy selected rows': '選択した行をコピー',
    'Tick all that need an update': '更新が必要なものをすべてチェック',
    'Tick failed': '失敗したものをチェック',
    'Untick all': 'すべてのチェックを外す',
    'Filter by model, serial, IP address, asset tag, firmware or status':
        'モデル、シリアル番号、IPアドレス、資産タグ、ファームウェア、ステータスで絞り込み',
    'Failed only': '失敗のみ',
    '%1 of %2 shown': '%2台中%1台を表示',
    '%1 displays': '%1台',
    'CSV files (*.csv)': 'CSVファイル（*.csv）',
    'JSON files (*.json)': 'JSONファイル（*.json）',
    'The display list could not be written to %1: %2': 'ディスプレイ一覧を%1に書き込めませんでした：%2',
    'Display list exported to %1': 'ディスプレイ一覧を%1にエクスポートしました',
    '%1 rows copied': '%1行をコピーしました',
    'Open log folder': 'ログフォルダーを開く',
    'Untick them': 'チェックを外す',
    'The run report was saved as %1.': '実行レポートを%1に保存しました。',
    'Open report': 'レポートを開く',
    'The run report could not be written: %1': '実行レポートを書き込めませんでした：%1',
    'Show failed': '失敗を表示',
}

# Re-reading after an update and run reports.
GLOSSARY.update({
    'Verified: %1': '検証済み：%1',
    'Version mismatch: expected %1, display reports %2': 'バージョン不一致：期待値%1、ディスプレイの報告%2',
    'Not verified: display did not answer after restart': '未検証：再起動後にディスプレイが応答しませんでした',
    'Cannot create the report folder %1.': 'レポートフォルダー%1を作成できません。',
    'Cannot write the run report in %1: too many reports of the same time.': '%1に実行レポートを書き込めません：同じ時刻のレポートが多すぎます。',
    'Cannot write the run report %1: %2': '実行レポート%1を書き込めません：%2',
})

# The command line (arbenix-cli): option names, command names, file formats
# and placeholders stay as they are; messages follow the window's wording.
GLOSSARY.update({
    # Help.
    'Usage: arbenix-cli <command> [options]': '使い方：arbenix-cli <command> [options]',
    'Usage: arbenix-cli %1': '使い方：arbenix-cli %1',
    'Commands:': 'コマンド：',
    'Every command takes --data-dir DIR (the folder of the firmware cache and the catalog copy) and --help.':
        'どのコマンドにも--data-dir DIR（ファームウェアキャッシュとカタログのコピーのフォルダー）と--helpを指定できます。',
    'Exit status: 0 success, 1 a display failed, 2 bad arguments or a set-up error.':
        '終了ステータス：0 成功、1 失敗したディスプレイあり、2 引数の誤りまたは準備のエラー。',
    'Finds the displays on one LAN interface (broadcast search) or at the given addresses, queries each one '
    'over the control protocol and lists them with the firmware the catalog offers.':
        '1つのLANインターフェース（ブロードキャスト検索）または指定したアドレスでディスプレイを検索し、'
        '制御プロトコルでそれぞれに問い合わせて、カタログにあるファームウェアとともに一覧表示します。',
    "Lists the releases of the firmware catalog: the local copy, or the server's copy downloaded and saved "
    "when there is none or --refresh is given.":
        'ファームウェアカタログのリリースを一覧表示します。ローカルのコピーを使い、コピーがないか--refreshを'
        '指定した場合はサーバーからダウンロードして保存します。',
    'Downloads the firmware of the given models, or of the displays found, into the firmware cache and '
    'verifies it against the catalog.':
        '指定したモデル、または見つかったディスプレイのファームウェアをファームウェアキャッシュにダウンロードし、'
        'カタログと照合して検証します。',
    'Updates the firmware of the displays found over the LAN. Without --yes it prints the cautions and the '
    'plan and changes nothing.':
        '見つかったディスプレイのファームウェアをLAN経由で更新します。--yesを指定しない場合は、注意事項と'
        '計画を表示するだけで何も変更しません。',
    'Writes the files a USB drive needs to update a display of the given model into DIR and verifies them.':
        '指定したモデルのディスプレイをUSBドライブで更新するためのファイルをDIRに書き込み、検証します。',
    'Shows this help.': 'このヘルプを表示します。',
    'Folder of the firmware cache and the catalog copy.': 'ファームウェアキャッシュとカタログのコピーのフォルダー。',
    'Broadcast search on this LAN interface.': 'このLANインターフェースでブロードキャスト検索します。',
    'Targeted search of these addresses (a.b.c.d, a.b.c.*, a.b.c.d - e, separated by commas), or of the list in FILE.':
        'これらのアドレス（a.b.c.d、a.b.c.*、a.b.c.d - e をコンマで区切る）またはFILEの一覧をIPアドレス指定検索します。',
    'Output: table, csv or json.': '出力形式：table、csv、json。',
    'Longest time for the search and the queries, in seconds.': '検索と問い合わせにかける最長の時間（秒）。',
    'Download the catalog even when a local copy exists.': 'ローカルのコピーがあってもカタログをダウンロードします。',
    'Model name (may be repeated).': 'モデル名（複数指定可）。',
    'Download the firmware of the displays found.': '見つかったディスプレイのファームウェアをダウンロードします。',
    'Only the display with this serial number (may be repeated).': 'このシリアル番号のディスプレイのみ（複数指定可）。',
    "Only displays whose firmware is older than the catalog's.": 'ファームウェアがカタログより古いディスプレイのみ。',
    'Displays updated at the same time (1 to 20).': '同時に更新するディスプレイの台数（1～20）。',
    'Write the run report here (CSV; JSON beside it).': '実行レポートをここに書き込みます（CSV。隣にJSON）。',
    'Accept the cautions and start the update.': '注意事項に同意して更新を開始します。',
    'Region of the release.': 'リリースの地域。',
    'Variant of the release.': 'リリースのバリエーション。',
    "Folder to write the USB drive's files into.": 'USBドライブ用のファイルを書き込むフォルダー。',
    ('CommandLine', 'DIR', None): 'DIR',
    ('CommandLine', 'FILE', None): 'FILE',
    ('CommandLine', 'FORMAT', None): 'FORMAT',
    ('CommandLine', 'LIST|@FILE', None): 'LIST|@FILE',
    ('CommandLine', 'M', None): 'M',
    ('CommandLine', 'N', None): 'N',
    ('CommandLine', 'NAME', None): 'NAME',
    ('CommandLine', 'R', None): 'R',
    ('CommandLine', 'S', None): 'S',
    ('CommandLine', 'V', None): 'V',
    # Argument errors.
    'no command given; try arbenix-cli --help': 'コマンドが指定されていません。arbenix-cli --helpを参照してください',
    'unknown command "%1"; try arbenix-cli --help': '不明なコマンド「%1」です。arbenix-cli --helpを参照してください',
    'unexpected argument "%1"': '予期しない引数「%1」',
    '--data-dir needs a folder': '--data-dirにはフォルダーが必要です',
    '--format given more than once': '--formatが複数回指定されています',
    'unknown --format "%1" (table, csv or json)': '不明な--format「%1」です（table、csv、json）',
    '--interface and --targets go with --for-discovered': '--interfaceと--targetsは--for-discoveredと一緒に指定します',
    '--interface and --targets may be given once': '--interfaceと--targetsは1回だけ指定できます',
    '--interface needs a name': '--interfaceには名前が必要です',
    '--limit must be a number from 1 to 20': '--limitは1～20の数値で指定してください',
    '--model needs a model name': '--modelにはモデル名が必要です',
    '--report needs a file name': '--reportにはファイル名が必要です',
    '--targets: cannot read the address list file "%1"': '--targets：アドレス一覧のファイル「%1」を読み取れません',
    '--targets: the list holds no address': '--targets：一覧にアドレスがありません',
    '--timeout must be a number of seconds from 1 to 3600': '--timeoutは1～3600の秒数で指定してください',
    'give either --interface or --targets, not both': '--interfaceか--targetsのどちらか一方を指定してください',
    'give either --model M or --for-discovered': '--model Mか--for-discoveredのどちらかを指定してください',
    'give one --model': '--modelを1つ指定してください',
    'give the folder to write into with --to DIR': '書き込み先のフォルダーを--to DIRで指定してください',
    'say where to look: --interface NAME (broadcast search on that interface) or --targets LIST|@FILE; '
    'nothing is broadcast unless asked for':
        '検索先を指定してください：--interface NAME（そのインターフェースでブロードキャスト検索）または'
        '--targets LIST|@FILE。指定しない限りブロードキャストは送信しません',
    # Running.
    'interrupted: nothing new is started': '中断しました：新しい処理は開始しません',
    'no writable data folder for the firmware cache; give one with --data-dir':
        'ファームウェアキャッシュ用の書き込み可能なデータフォルダーがありません。--data-dirで指定してください',
    'cannot make the firmware folder "%1"': 'ファームウェアフォルダー「%1」を作成できません',
    'the firmware folder "%1" is not writable': 'ファームウェアフォルダー「%1」に書き込めません',
    'the local catalog copy "%1" cannot be used; downloading the catalog':
        'ローカルのカタログのコピー「%1」は使用できません。カタログをダウンロードします',
    'interrupted while loading the catalog': 'カタログの読み込み中に中断しました',
    'no firmware catalog: the catalog server could not be reached (%1) and there is no usable local copy':
        'ファームウェアカタログがありません：カタログサーバー（%1）に接続できず、使用できるローカルのコピーもありません',
    'no usable LAN interface "%1" (up, with an IPv4 broadcast address); there are: %2':
        '使用できるLANインターフェース「%1」（有効で、IPv4ブロードキャストアドレスを持つもの）がありません。あるのは：%2',
    ('CliRunner', 'none', None): 'なし',
    'the search could not start (UDP port 5320 busy or nothing to send to)':
        '検索を開始できませんでした（UDPポート5320が使用中か、送信先がありません）',
    'the search time-out was reached; displays still being queried are listed with what is known':
        '検索の制限時間に達しました。問い合わせ中のディスプレイは、わかっている情報で一覧に表示します',
    '%1: already in the cache and verified': '%1：キャッシュにあり、検証済みです',
    '%1: downloaded and verified': '%1：ダウンロードして検証しました',
    ('CliRunner', '%1: %2', None): '%1：%2',
    'no display found has firmware in the catalog': '見つかったディスプレイのファームウェアはカタログにありません',
    'unknown model "%1": the catalog has no release for it': '不明なモデル「%1」：カタログにリリースがありません',
    'the report "%1" cannot be written': 'レポート「%1」を書き込めません',
    'the report "%1" could not be written': 'レポート「%1」を書き込めませんでした',
    'no display needs or matches an update': '更新が必要な、または条件に合うディスプレイはありません',
    'nothing was changed: add --yes to update these %1 display(s)':
        '何も変更していません：これら%1台のディスプレイを更新するには--yesを付けてください',
    'not started: interrupted': '開始していません：中断しました',
    're-reading the firmware version after the restart (in %1 s)': '再起動後にファームウェアのバージョンを再読み取りします（%1秒後）',
    'queued displays will not be started; waiting for %1 running update(s) to end':
        '待機中のディスプレイは開始しません。実行中の%1件の更新が終わるのを待っています',
    'Not verified: interrupted before the display was re-read': '未検証：ディスプレイの再読み取り前に中断しました',
    'FAILED (%1): %2': '失敗（%1）：%2',
    '%1 of %2 display(s) updated and verified': '%2台中%1台のディスプレイを更新して検証しました',
    'no release of "%1" fits the region and variant given (regions: %2; variants: %3)':
        '指定した地域とバリエーションに合う「%1」のリリースはありません（地域：%2、バリエーション：%3）',
    'the release for "%1" cannot be installed from a USB drive': '「%1」のリリースはUSBドライブからインストールできません',
    'cannot make the folder "%1"': 'フォルダー「%1」を作成できません',
    'the folder "%1" is not writable': 'フォルダー「%1」に書き込めません',
    'written and verified: %1': '書き込んで検証しました：%1',
    'run report: %1 and %2': '実行レポート：%1と%2',
    # --- Staged rollout, the run engine and the command line's plan -------------------
    'interrupted: no further display is started; running updates finish and are re-read (press Ctrl-C again to cancel the updates that have not started writing firmware)':
        '中断しました：これ以上ディスプレイを開始しません。実行中の更新は最後まで行い、再読み取りします（ファームウェアの書き込みを始めていない更新を取り消すには、もう一度Ctrl-Cを押してください）',
    'interrupted: stopping': '中断しました：停止しています',
    'interrupted again: cancelling the updates that may still be cancelled; a display that is writing firmware is never cut off and runs to its end':
        '再度中断しました：まだ取り消せる更新を取り消します。ファームウェアを書き込み中のディスプレイは中断せず、最後まで実行します',
    'interrupted again: already stopping': '再度中断しました：すでに停止しています',
    'no firmware catalog (%1 could not be reached and there is no usable local copy): the displays are listed with availability "unknown"':
        'ファームウェアカタログがありません（%1に接続できず、使用できるローカルコピーもありません）：ディスプレイは入手可否「unknown」で一覧表示します',
    'no display found': 'ディスプレイが見つかりません',
    'newer firmware in the catalog: %1 (the display runs %2)': 'カタログに新しいファームウェアがあります：%1（ディスプレイは%2）',
    '--reinstall: %1 is written again (the display runs %2)': '--reinstall：%1を再度書き込みます（ディスプレイは%2）',
    'not named by --model or --serial': '--modelまたは--serialで指定されていません',
    'up to date (--reinstall writes it again)': '最新です（--reinstallで再度書き込みます）',
    "%1 (--reinstall writes the catalog's version)": '%1（--reinstallでカタログのバージョンを書き込みます）',
    'no LAN update for this display': 'このディスプレイにはLAN経由の更新がありません',
    'no display found matches --model or --serial': '--modelまたは--serialに一致するディスプレイが見つかりません',
    'nothing to do: no display needs an update': '実行することはありません：更新が必要なディスプレイはありません',
    '%1: not updated: %2': '%1：更新していません：%2',
    '%1: no further display is started; running updates finish': '%1：これ以上ディスプレイを開始しません。実行中の更新は最後まで行います',
    'cancelled %1 running update(s) that had not started writing firmware and the re-reads still waiting; %2 display(s) writing firmware run to their end':
        'ファームウェアの書き込みを始めていない実行中の更新%1件と待機中の再読み取りを取り消しました。ファームウェアを書き込み中の%2台は最後まで実行します',
    'Finds the displays on one LAN interface (broadcast search) or at the given addresses, queries each one over the control protocol and lists them with the firmware the catalog offers. Without a catalog the displays are listed with availability "unknown".':
        '1つのLANインターフェイス（ブロードキャスト検索）または指定したアドレスでディスプレイを探し、制御プロトコルで各ディスプレイに問い合わせ、カタログのファームウェアとともに一覧表示します。カタログがない場合、入手可否は「unknown」と表示します。',
    "Updates the firmware of the displays found over the LAN that run an older version than the catalog's. Without --yes it prints the plan as data (one record per display: what would happen, why, and in which stage) and changes nothing. A display that already runs the catalog's version is rewritten only with --reinstall, also when it is named with --model or --serial. Displays that do not answer, whose update address cannot be reached, that are not powered on or whose web server is off are refused, each with its reason, as the window refuses them. The run is staged: the displays of the first stage (--first-stage, by default 1 when the run holds more than 3 displays; 0 turns it off) must end verified before the rest start, and after --max-failures failed, mismatched or unverified displays (default 3; 0 never stops) no further display starts.":
        '見つかったディスプレイのうち、カタログより古いバージョンを実行しているもののファームウェアをLAN経由で更新します。--yesを付けないと、計画をデータとして出力し（ディスプレイごとに1件：何が行われるか、その理由、ステージ）、何も変更しません。カタログのバージョンをすでに実行しているディスプレイは、--modelや--serialで指定した場合も、--reinstallを付けたときだけ書き換えます。応答しない、更新用アドレスに接続できない、電源がオンでない、またはWebサーバーがオフのディスプレイは、ウィンドウと同じく理由を示して除外します。実行は段階的に行います：第1ステージのディスプレイ（--first-stage、既定では3台を超える場合に1台、0で無効）が検証済みで終わるまで残りは開始せず、失敗・不一致・未検証のディスプレイが--max-failures台（既定3、0で停止しない）に達すると、それ以降のディスプレイは開始しません。',
    'Output: table, csv or json. json is JSON Lines: one JSON object per line, each with a "record" field ("display", "release", "plan", "progress", "result", "summary"). Data goes to stdout in exactly this format; progress, notes and errors go to stderr (with json, progress and plan are records of their own on stdout).':
        '出力：table、csvまたはjson。jsonはJSON Lines形式です：1行に1つのJSONオブジェクトで、それぞれ"record"フィールド（"display"、"release"、"plan"、"progress"、"result"、"summary"）を持ちます。データはこの形式のとおりに標準出力へ、進行状況・メモ・エラーは標準エラー出力へ出力します（jsonでは進行状況と計画も標準出力のレコードになります）。',
    "Every command takes --data-dir DIR (the folder of the firmware cache and the catalog copy), -q (only errors on stderr), -v (the application's trace on stderr too) and --help; arbenix-cli --version prints the version.":
        'どのコマンドも--data-dir DIR（ファームウェアキャッシュとカタログのコピーのフォルダー）、-q（標準エラー出力にはエラーのみ）、-v（アプリケーションのトレースも標準エラー出力へ）および--helpを受け付けます。arbenix-cli --versionはバージョンを出力します。',
    'Exit status:': '終了ステータス：',
    'everything asked for was done (every update verified)': '指定したことをすべて完了しました（すべての更新を検証済み）',
    'a display failed or was refused, or the rollout stopped': 'ディスプレイが失敗したか除外された、またはロールアウトが停止しました',
    'bad arguments or a set-up error (no catalog, unwritable folder or report)': '引数の誤りまたは準備のエラー（カタログがない、フォルダーやレポートに書き込めない）',
    'nothing to do or nothing matched (no display found, none needs an update)': '実行することがない、または一致するものがない（ディスプレイが見つからない、更新が必要なものがない）',
    'interrupted (Ctrl-C, SIGTERM); the report says which displays were not started': '中断しました（Ctrl-C、SIGTERM）。開始しなかったディスプレイはレポートに記載します',
    'Prints the version.': 'バージョンを出力します。',
    'Only errors on stderr (no progress, plan or notes).': '標準エラー出力にはエラーのみ（進行状況・計画・メモなし）。',
    "The application's trace on stderr too.": 'アプリケーションのトレースも標準エラー出力へ出力します。',
    "Only displays whose firmware is older than the catalog's (the default).": 'ファームウェアがカタログより古いディスプレイのみ（既定）。',
    "Also rewrite displays that already run the catalog's version.": 'カタログのバージョンをすでに実行しているディスプレイも書き換えます。',
    'Displays in the first stage, which must end verified before the rest start (0 none; default: the setting, 1 when more than 3 displays).':
        '第1ステージのディスプレイ数。残りはこれらが検証済みで終わってから開始します（0はなし。既定：設定値、3台を超える場合は1台）。',
    'No further display starts after K failed, mismatched or unverified displays (0 never stops; default: the setting, 3).':
        '失敗・不一致・未検証のディスプレイがK台に達すると、それ以降のディスプレイは開始しません（0は停止しない。既定：設定値、3）。',
    'K': 'K',
    'Write the run report as BASE.csv and BASE.json (a name ending in .csv or .json gives the same pair).':
        '実行レポートをBASE.csvとBASE.jsonに書き込みます（.csvまたは.jsonで終わる名前でも同じ組になります）。',
    'BASE': 'BASE',
    'give either -q or -v, not both': '-qと-vはどちらか一方を指定してください',
    'give either --reinstall or --only-outdated, not both': '--reinstallと--only-outdatedはどちらか一方を指定してください',
    '--report takes a base name: BASE.csv and BASE.json are written; "%1" ends in ".%2", which it would not honour':
        '--reportには基本名を指定します：BASE.csvとBASE.jsonを書き込みます。「%1」は「.%2」で終わっていますが、この拡張子には対応しません',
    '--first-stage must be a number from 0 to 100': '--first-stageには0から100の数値を指定してください',
    '--max-failures must be a number from 0 to 1000': '--max-failuresには0から1000の数値を指定してください',
    ('First stage: %1.', '1=numbers of the displays in the list'): '第1ステージ：%1。',
    ('<br><b>Staged rollout:</b> %1<br>', '1=stages and stop rule'): '<br><b>段階的ロールアウト：</b>%1<br>',
    'Staged rollout': '段階的ロールアウト',
    'The displays of the first stage must end verified before the others start. Automatic: one display when a run holds more than three.':
        '第1ステージのディスプレイが検証済みで終わるまで、ほかのディスプレイは開始しません。自動：1回の実行が3台を超える場合に1台。',
    'Displays in the first stage:': '第1ステージのディスプレイ数：',
    'Automatic': '自動',
    'Stop starting displays after this many failures:': 'この台数が失敗したら以降のディスプレイを開始しない：',
    'Never': 'しない',
    'rollout stopped: the first stage did not end verified (%1)': 'ロールアウトを停止しました：第1ステージが検証済みで終わりませんでした（%1）',
    ('rollout stopped after %1 failure(s)', '1=number of displays'): '%1台の失敗でロールアウトを停止しました',
    'interrupted': '中断しました',
    'not started: %1': '開始していません：%1',
    ('First stage: %1 display(s), which must end verified before the other %2 start.', '1=number of displays 2=number of displays'):
        '第1ステージ：%1台。ほかの%2台はこれらが検証済みで終わってから開始します。',
    'No first stage: every display may start at once (within the limit).': '第1ステージなし：すべてのディスプレイを同時に開始できます（上限の範囲内）。',
    ('No further display starts after %1 failed, mismatched or unverified display(s).', '1=number of displays'):
        '失敗・不一致・未検証のディスプレイが%1台に達すると、それ以降のディスプレイは開始しません。',
    'The run does not stop on failures.': '失敗しても実行は停止しません。',
    ('Not updated: %1', '1=why the display cannot be updated via LAN'): '更新していません：%1',
    'Not updated: the display did not accept the power-save change.': '更新していません：ディスプレイが省電力モードの変更を受け付けませんでした。',
    'Not verified: interrupted before the display was re-read.': '未検証：ディスプレイの再読み取り前に中断しました。',
    '%1 not started': '%1台未開始',

    # A LAN update run, moment by moment.
    'Updating firmware on %n display(s) via LAN.': 'LAN経由で%n台のディスプレイのファームウェアを更新しています。',
    '%n display(s) are queued.': '%n台が待機中です。',
    '%n display(s) are waiting for their restart and re-read.': '%n台が再起動と再読み込みを待っています。',
    ('Update finished: %1', '1=what the run did, e.g. 3 updated and verified'): '更新が終了しました：%1',
    'Reading the firmware version again…': 'ファームウェアのバージョンを再読み込みしています…',
    ('%n ticked display(s) cannot be updated via LAN: %1', '1=addresses with reasons'):
        'チェックした%n台のディスプレイはLAN経由で更新できません：%1',
    '<br>The update process will take at least %n minute(s), during which time the screens will go blank and the '
    'displays will be inoperable.<br>':
        '<br>更新には少なくとも%n分かかります。その間、画面には何も表示されず、ディスプレイは操作できません。<br>',
    ('%n minute(s)', 'update time in minutes'): '%n分',
    '%n row(s) copied': '%n行をコピーしました',
    '%n display(s)': '%n台',
    'The run report was saved as:\n%1': '実行レポートを保存しました：\n%1',
    'No program to open the report is set up on this desktop. Its path has been copied to the clipboard:\n%1':
        'このデスクトップにはレポートを開くプログラムが設定されていません。パスをクリップボードにコピーしました：\n%1',
    '<img src="%1" width="16" height="16"> Waiting for the display to restart':
        '<img src="%1" width="16" height="16"> ディスプレイの再起動を待っています',
    'The display has accepted firmware %1 and is restarting into it. When it answers again, its firmware version is read to confirm the update. Do not switch it off.':
        'ディスプレイはファームウェア%1を受け取り、再起動しています。再び応答したらファームウェアのバージョンを読み取って更新を確認します。電源を切らないでください。',
    '<img src="%1" width="16" height="16"> Reading the firmware version again':
        '<img src="%1" width="16" height="16"> ファームウェアのバージョンを再読み込みしています',
    'The display has had time to restart. Its firmware version is being read to confirm that it runs %1.':
        'ディスプレイの再起動に必要な時間が経過しました。%1で動作していることを確認するため、ファームウェアのバージョンを読み取っています。',
    '<img src="%1" width="16" height="16"> Success': '<img src="%1" width="16" height="16"> 成功',
    'The firmware has been updated: after its restart the display reports version %1.':
        'ファームウェアを更新しました。再起動後、ディスプレイはバージョン%1を報告しています。',
    '<img src="%1" width="16" height="16"> The update could not be confirmed':
        '<img src="%1" width="16" height="16"> 更新を確認できませんでした',
    "'%1' The display accepted the firmware, but after its restart it did not report the version it was sent. Refresh the display information; if the version stays, update the display again. See the <img src=\"%2\" width=\"16\" height=\"16\"> Log output for details.":
        "「%1」ディスプレイはファームウェアを受け取りましたが、再起動後に送信したバージョンを報告しませんでした。ディスプレイ情報を再取得し、バージョンが変わらない場合はもう一度更新してください。詳細は<img src=\"%2\" width=\"16\" height=\"16\">ログ出力を参照してください。",
})

# --- Fleet history -------------------------------------------------------------------
GLOSSARY.update({
    'History...': '履歴...',
    '%1 display(s), %2 at once': '%1台、同時に%2台',
    'Last update': '最終更新',
    '(new since %1)': '（%1以降に新規）',
    '(not seen since %1)': '（%1以降に未検出）',
    'Show displays': '表示するディスプレイ',
    'All displays': 'すべてのディスプレイ',
    'New since...': '指定日以降に新規...',
    'Not seen since...': '指定日以降に未検出...',
    'New since: displays seen for the first time on or after the date. Not seen since: displays found now that had not been seen from the date until this session.':
        '指定日以降に新規：その日以降に初めて検出されたディスプレイ。指定日以降に未検出：今回検出されたディスプレイのうち、その日から今回のセッションまで検出されていなかったもの。',
    'New since': '指定日以降に新規',
    'Not seen since': '指定日以降に未検出',
    'Date:': '日付：',
    'Show history of this display...': 'このディスプレイの履歴を表示...',
    'There is no fleet history this time.': '今回はフリート履歴を使用できません。',
    'it holds no fleet history': 'フリート履歴ではありません',
    'it was written by a newer Arbenix (history version %1; this one knows up to %2)':
        '新しいArbenixで書き込まれています（履歴バージョン%1、このバージョンは%2まで対応）',
    'the table %1 is missing': 'テーブル%1がありません',
    'it needs to be brought up to date and is read-only': '更新が必要ですが読み取り専用です',
    'no way to bring history version %1 up to date': '履歴バージョン%1を更新する方法がありません',
    'The fleet history %1 cannot be used (%2) and could not be moved aside; nothing is recorded in it this time. The run reports are written as usual.':
        'フリート履歴%1は使用できず（%2）、別の場所に移動することもできませんでした。今回は何も記録しません。実行レポートは通常どおり書き込みます。',
    'The fleet history %1 could not be used (%2). It was moved to %3 and a new one was started. The run reports stay where they are and can be imported again with "arbenix-cli history --import".':
        'フリート履歴%1は使用できませんでした（%2）。%3に移動し、新しい履歴を開始しました。実行レポートはそのまま残っており、「arbenix-cli history --import」で再度取り込めます。',
    'There is no data folder for the fleet history; nothing is recorded this time.':
        'フリート履歴のデータフォルダーがありません。今回は何も記録しません。',
    'Cannot create the folder of the fleet history %1; nothing is recorded this time.':
        'フリート履歴のフォルダー%1を作成できません。今回は何も記録しません。',
    'The fleet history %1 is not a file; nothing is recorded this time.':
        'フリート履歴%1はファイルではありません。今回は何も記録しません。',
    'it cannot be read: %1': '読み取れません：%1',
    'The fleet history %1 cannot be used (%2); nothing is recorded this time.':
        'フリート履歴%1は使用できません（%2）。今回は何も記録しません。',
    'The fleet history %1 is read-only: it can be read, but this run is not recorded in it. The run reports are written as usual.':
        'フリート履歴%1は読み取り専用です。読み取りはできますが、今回の実行は記録しません。実行レポートは通常どおり書き込みます。',
    'The fleet history %1 is read-only and cannot be used (%2); nothing is recorded this time. The run reports are written as usual.':
        'フリート履歴%1は読み取り専用で使用できません（%2）。今回は何も記録しません。実行レポートは通常どおり書き込みます。',
    'The fleet history %1 cannot be used (%2); nothing is recorded this time. The run reports are written as usual.':
        'フリート履歴%1は使用できません（%2）。今回は何も記録しません。実行レポートは通常どおり書き込みます。',
    '%1 was not recorded in the fleet history %2: %3. The run reports are written as usual.':
        '%1はフリート履歴%2に記録されませんでした：%3。実行レポートは通常どおり書き込みます。',
    "The search's displays": '検索で見つかったディスプレイ',
    'write failed': '書き込みに失敗しました',
    'The run of %1': '%1の実行',
    ('HistoryDialog', 'verified', None): '検証済み',
    ('HistoryDialog', 'version mismatch', None): 'バージョン不一致',
    ('HistoryDialog', 'not verified', None): '未検証',
    ('HistoryDialog', 'failed', None): '失敗',
    ('HistoryDialog', 'cancelled', None): 'キャンセル',
    ('HistoryDialog', 'skipped', None): 'スキップ',
    ('HistoryDialog', 'window', None): 'ウィンドウ',
    ('HistoryDialog', 'command line', None): 'コマンドライン',
    ('HistoryDialog', 'imported report', None): '取り込んだレポート',
    'none recorded (first seen %1)': '記録なし（初回検出%1）',
    '%1, %2 → %3, %4': '%1、%2 → %3、%4',
    'Fleet history': 'フリート履歴',
    ('HistoryDialog', 'MAC address', None): 'MACアドレス',
    ('HistoryDialog', 'IP address', None): 'IPアドレス',
    ('HistoryDialog', 'Firmware', None): 'ファームウェア',
    'First seen': '初回検出',
    'Last seen': '最終検出',
    'When': '日時',
    'Event': 'イベント',
    'Details': '詳細',
    ('HistoryDialog', 'Displays', None): 'ディスプレイ',
    'Started': '開始',
    'Ended': '終了',
    'Run from': '実行元',
    'Plan': '計画',
    'Before': '更新前',
    'Target': '目標',
    'After': '更新後',
    ('HistoryDialog', 'Result', None): '結果',
    'Stage': '段階',
    ('HistoryDialog', 'Status', None): 'ステータス',
    'Runs': '実行',
    'Reload': '再読み込み',
    'Moved': '移動',
    '%1 → %2': '%1 → %2',
    ('HistoryDialog', 'Version', None): 'バージョン',
    'Update run': '更新の実行',
    '%1 → %2, %3': '%1 → %2、%3',
    '%1 (no longer there)': '%1（現在はありません）',
    'This run left no report files.': 'この実行のレポートファイルはありません。',
    'Report files: %1': 'レポートファイル：%1',
})

GLOSSARY.update({
    '%1 run(s) imported, %2 already in the history, %3 not readable':
        '%1件の実行を取り込みました。%2件は履歴にすでにあり、%3件は読み取れませんでした',
    '--since needs a date (2026-12-01) or an ISO 8601 time': '--sinceには日付（2026-12-01）またはISO 8601形式の日時が必要です',
    'give --changes-since DATE': '--changes-since DATEを指定してください',
    '--changes-since needs a date (2026-12-01) or an ISO 8601 time':
        '--changes-sinceには日付（2026-12-01）またはISO 8601形式の日時が必要です',
    'Folder of the firmware cache, the reports and the history.': 'ファームウェアキャッシュ、レポート、履歴のフォルダー。',
    ('HistoryCommands', 'DIR', None): 'DIR',
    ('HistoryCommands', 'FORMAT', None): 'FORMAT',
    ('HistoryCommands', 'S', None): 'S',
    ('HistoryCommands', 'DATE', None): 'DATE',
    'Only the display with this serial number.': 'このシリアル番号のディスプレイだけ。',
    'Only runs started (displays seen) on or after DATE.': 'DATE以降に開始した実行（検出したディスプレイ）だけ。',
    'List the displays the history knows, with their last update, instead of the runs.':
        '実行の代わりに、履歴にあるディスプレイを最終更新とともに一覧表示します。',
    'Read the run reports given (CSV or JSON) into the history; a run already there is left as it is.':
        '指定した実行レポート（CSVまたはJSON）を履歴に取り込みます。すでにある実行はそのままにします。',
    'List displays new, missing (not seen since), moved to another address or with another version since DATE.':
        'DATE以降に新規、未検出、別のアドレスへ移動、またはバージョンが変わったディスプレイを一覧表示します。',
    'Lists the update runs the fleet history holds, one line per display, or the displays it knows (--displays); --import reads run reports into it.':
        'フリート履歴にある更新の実行をディスプレイごとに1行で、または履歴にあるディスプレイ（--displays）を一覧表示します。--importで実行レポートを取り込みます。',
    'Lists what changed in the fleet since a date, from the fleet history.':
        '指定日以降にフリートで変わったことを、フリート履歴から一覧表示します。',
    '--import needs one or more report files': '--importには1つ以上のレポートファイルが必要です',
    'no data folder for the history; give one with --data-dir': '履歴のデータフォルダーがありません。--data-dirで指定してください',
    'not a run report (JSON: %1)': '実行レポートではありません（JSON：%1）',
    'not a run report (no "runStart" and "displays")': '実行レポートではありません（「runStart」と「displays」がありません）',
    'not a run report (CSV without a header line)': '実行レポートではありません（CSVに見出し行がありません）',
    'not a run report (no "runStart" and "result" columns)': '実行レポートではありません（「runStart」と「result」の列がありません）',
    '%1: cannot be read (%2)': '%1：読み取れません（%2）',
    '%1: too large for a run report': '%1：実行レポートとしては大きすぎます',
    "%1: the run's start time is missing": '%1：実行の開始時刻がありません',
    'Operation canceled': '操作がキャンセルされました',
})
