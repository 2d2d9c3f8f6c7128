<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>QObject</name>
    <message>
        <source>Not a byte: type one or two hex digits (0-9, A-F).</source>
        <translation>不是位元組:請輸入一或兩個十六進位數字 (0-9、A-F)。</translation>
    </message>
    <message>
        <source>This character has no Big5 code.</source>
        <translation>這個字元沒有 Big5 碼。</translation>
    </message>
    <message>
        <source>The port&apos;s device went away (was the adapter unplugged?).</source>
        <translation>連接埠的裝置已消失 (轉接器被拔除了嗎?)。</translation>
    </message>
    <message>
        <source>The port is not open: pick a port that opens.</source>
        <translation>連接埠未開啟:請選擇可以開啟的連接埠。</translation>
    </message>
    <message>
        <source>The line took no byte for half a second.</source>
        <translation>線路半秒內無法送出位元組。</translation>
    </message>
    <message>
        <source>The line failed (system error %1).</source>
        <translation>線路發生錯誤 (系統錯誤 %1)。</translation>
    </message>
    <message>
        <source>The panel is partly written (%1 of %2 data frames): write again.</source>
        <translation>面板只寫入了一部分 (%2 個資料框中的 %1 個):請重新燒錄。</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>已停止。</translation>
    </message>
    <message>
        <source>Stopped before any data was sent.</source>
        <translation>在送出任何資料前已停止。</translation>
    </message>
    <message>
        <source>The panel did not answer the write command, so nothing was sent. Check that the panel is on and the cable is in this port.</source>
        <translation>面板沒有回應燒錄命令,因此沒有送出任何資料。請確認面板已開啟,且纜線接在這個連接埠。</translation>
    </message>
    <message>
        <source>All %1 data frames were sent. The check after writing is turned off in the settings.</source>
        <translation>%1 個資料框已全部送出。燒錄後的檢查已在設定中關閉。</translation>
    </message>
    <message>
        <source>Read back after writing: the panel holds the image.</source>
        <translation>燒錄後已讀回:面板內容與資料相同。</translation>
    </message>
    <message numerus="yes">
        <source>Read back after writing, %n byte(s) differ from the image, first at offset %1. Write again; if the same bytes differ, the panel&apos;s memory may be faulty.</source>
        <translation>
            <numerusform>燒錄後讀回,有 %n 個位元組與資料不同,第一個在位址 %1。請重新燒錄;如果同樣的位元組仍然不同,面板的記憶體可能有問題。</numerusform>
        </translation>
    </message>
    <message>
        <source>Written, not verified</source>
        <translation>已燒錄,未驗證</translation>
    </message>
    <message>
        <source>The check was stopped.</source>
        <translation>檢查已停止。</translation>
    </message>
    <message>
        <source>The panel did not answer the read-back.</source>
        <translation>面板沒有回應讀回。</translation>
    </message>
    <message>
        <source>The panel&apos;s answer to the read-back stopped after %1 of %2 bytes.</source>
        <translation>面板對讀回的回應在 %2 個位元組中的 %1 個後中斷。</translation>
    </message>
    <message>
        <source>All %1 data frames were sent, but whether the panel holds the image is not known.</source>
        <translation>%1 個資料框已全部送出,但無法確定面板內容是否正確。</translation>
    </message>
    <message>
        <source>All %1 bytes arrived.</source>
        <translation>%1 個位元組已全部收到。</translation>
    </message>
    <message>
        <source>The image was left as it was.</source>
        <translation>資料保持不變。</translation>
    </message>
    <message>
        <source>The panel did not answer the read command.</source>
        <translation>面板沒有回應讀取命令。</translation>
    </message>
    <message>
        <source>The panel&apos;s answer stopped after %1 of %2 bytes.</source>
        <translation>面板的回應在 %2 個位元組中的 %1 個後中斷。</translation>
    </message>
    <message>
        <source>The line did not go quiet before the command: another device may be sending on it.</source>
        <translation>送出命令前線路一直沒有靜止:可能有其他裝置正在線路上傳送資料。</translation>
    </message>
    <message>
        <source>The panel&apos;s answer to the read-back ran past %1 bytes.</source>
        <translation>面板對讀回的回應超過 %1 個位元組。</translation>
    </message>
    <message>
        <source>Read before writing: the panel holds this image already, so nothing was written.</source>
        <translation>燒錄前已讀取:面板內容已與資料相同,因此沒有燒錄。</translation>
    </message>
    <message>
        <source>The panel gave no whole answer to the read before writing, so nothing was sent.</source>
        <translation>燒錄前的讀取沒有得到面板完整的回應,因此沒有送出任何資料。</translation>
    </message>
    <message>
        <source>Nothing was sent.</source>
        <translation>沒有送出任何資料。</translation>
    </message>
    <message>
        <source>What the panel held could not be kept, so nothing was written.</source>
        <translation>無法保存面板原有的內容,因此沒有燒錄。</translation>
    </message>
    <message>
        <source>The panel&apos;s answer ran past %1 bytes: which of them are the image cannot be told.</source>
        <translation>面板的回應超過 %1 個位元組:無法判斷其中哪些才是資料。</translation>
    </message>
    <message>
        <source>Already in the panel</source>
        <translation>面板已有此資料</translation>
    </message>
</context>
<context>
    <name>keyloom::ByteGrid</name>
    <message>
        <source>Show the bytes in hex</source>
        <translation>以十六進位顯示</translation>
    </message>
    <message>
        <source>Show the bytes as characters</source>
        <translation>以字元顯示</translation>
    </message>
    <message>
        <source>Edit byte %1</source>
        <translation>編輯位元組 %1</translation>
    </message>
</context>
<context>
    <name>keyloom::CommandLine</name>
    <message>
        <source>An .SPD file to open. While Keyloom runs, the file goes to its window, which asks before it discards unsaved changes; no second window starts.</source>
        <translation>要開啟的 .SPD 檔案。Keyloom 已在執行時,檔案會交給它的視窗開啟,捨棄未儲存的修改前會先詢問;不會再開第二個視窗。</translation>
    </message>
    <message>
        <source>[file]</source>
        <translation>[檔案]</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>用法: %1</translation>
    </message>
    <message>
        <source>Keyloom opens one file at a time, but %1 were given.</source>
        <translation>Keyloom 一次只開啟一個檔案,但指定了 %1 個。</translation>
    </message>
</context>
<context>
    <name>keyloom::DemoSetup</name>
    <message>
        <source>Try Keyloom without a panel: a virtual panel inside the program, holding a sample room, stands behind the chosen COM port for this run only. Nothing is stored in the settings.</source>
        <translation>不接面板試用 Keyloom:程式內的虛擬面板(內含一間範例會議室的設定)只在這次執行時接在所選的 COM 連接埠上。設定檔不會有任何變更。</translation>
    </message>
    <message>
        <source>The demo panel could not be started: %1</source>
        <translation>無法啟動示範面板:%1</translation>
    </message>
</context>
<context>
    <name>keyloom::FileActions</name>
    <message>
        <source>All files (*)</source>
        <translation>所有檔案 (*)</translation>
    </message>
    <message>
        <source>Open SPD file</source>
        <translation>開啟 SPD 檔案</translation>
    </message>
    <message>
        <source>Save SPD file</source>
        <translation>儲存 SPD 檔案</translation>
    </message>
    <message>
        <source>File not loaded</source>
        <translation>檔案未載入</translation>
    </message>
    <message>
        <source>File not saved</source>
        <translation>檔案未儲存</translation>
    </message>
    <message>
        <source>

The existing file was left as it was.</source>
        <translation>

原有的檔案保持不變。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; does not exist.</source>
        <translation>「%1」不存在。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder.</source>
        <translation>「%1」是資料夾。</translation>
    </message>
    <message>
        <source>You have no permission to read &quot;%1&quot;.</source>
        <translation>您沒有讀取「%1」的權限。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be read.</source>
        <translation>無法讀取「%1」。</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; is not UTF-8: which file it means cannot be told. Rename the file (or its folder) to a UTF-8 name, then open it again.</source>
        <translation>檔名「%1」不是 UTF-8 編碼,無法判斷是指哪個檔案。請將檔案(或其資料夾)改為 UTF-8 編碼的名稱後再開啟。</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; is not UTF-8: which file it means cannot be told. Choose a name in UTF-8.</source>
        <translation>檔名「%1」不是 UTF-8 編碼,無法判斷是指哪個檔案。請改用 UTF-8 編碼的名稱。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a link to %2, which does not exist.</source>
        <translation>「%1」是指向 %2 的連結,但該檔案不存在。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a named pipe; a save only replaces a regular file.</source>
        <translation>「%1」是具名管道;存檔只會取代一般檔案。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a socket; a save only replaces a regular file.</source>
        <translation>「%1」是通訊端;存檔只會取代一般檔案。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a device; a save only replaces a regular file.</source>
        <translation>「%1」是裝置;存檔只會取代一般檔案。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no ordinary file (a folder, a device or a pipe).</source>
        <translation>「%1」不是一般檔案 (是資料夾、裝置或管道)。</translation>
    </message>
    <message>
        <source>The folder for &quot;%1&quot; does not exist.</source>
        <translation>「%1」所在的資料夾不存在。</translation>
    </message>
    <message>
        <source>You have no permission to write &quot;%1&quot; in its folder.</source>
        <translation>您沒有在該資料夾寫入「%1」的權限。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written in full (is the disk full?).</source>
        <translation>「%1」無法完整寫入 (磁碟已滿嗎?)。</translation>
    </message>
    <message>
        <source>Open an .SPD file (%1)</source>
        <translation>開啟 .SPD 檔案 (%1)</translation>
    </message>
    <message>
        <source>Save the image to a file you choose (%1). %2 saves to the file in use.</source>
        <translation>將資料存到您選擇的檔案 (%1)。%2 則存回目前使用的檔案。</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>開啟 %1</translation>
    </message>
    <message>
        <source>Nothing was saved: the cells of bytes %1 hold text that is not a byte, so the file would not get what the window shows. Correct them first.</source>
        <translation>沒有存檔:位元組 %1 的格子內容不是位元組,檔案將無法得到視窗所顯示的內容。請先更正。</translation>
    </message>
    <message>
        <source>Handover sheet (PDF)…</source>
        <translation>交機表 (PDF)…</translation>
    </message>
    <message>
        <source>handover sheet</source>
        <translation>交機表</translation>
    </message>
    <message>
        <source>Handover sheet</source>
        <translation>交機表</translation>
    </message>
    <message>
        <source>PDF documents (*.pdf)</source>
        <translation>PDF 文件 (*.pdf)</translation>
    </message>
    <message>
        <source>File not compared</source>
        <translation>檔案未比較</translation>
    </message>
    <message>
        <source>No handover sheet</source>
        <translation>未製作交機表</translation>
    </message>
    <message>
        <source>No sheet was made: the cells of bytes %1 hold text that is not a byte, so the sheet would not show what the window shows. Correct them first.</source>
        <translation>沒有製作交機表:位元組 %1 的格子內容不是位元組,交機表將無法呈現視窗所顯示的內容。請先更正。</translation>
    </message>
    <message>
        <source>(not saved to a file)</source>
        <translation>(尚未存檔)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: check the folder and that the file is not open in another program.</source>
        <translation>無法寫入「%1」:請檢查資料夾,並確認檔案沒有在其他程式中開啟。</translation>
    </message>
</context>
<context>
    <name>keyloom::FileDropTarget</name>
    <message>
        <source>File not opened</source>
        <translation>檔案未開啟</translation>
    </message>
    <message>
        <source>%1 items were dropped. Keyloom opens one file at a time: drop a single .SPD file.</source>
        <translation>拖放了 %1 個項目。Keyloom 一次只開啟一個檔案:請只拖放一個 .SPD 檔案。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder. Drop a single .SPD file from it instead.</source>
        <translation>「%1」是資料夾。請改為拖放其中的一個 .SPD 檔案。</translation>
    </message>
</context>
<context>
    <name>keyloom::ImageComparison</name>
    <message>
        <source>End the comparison</source>
        <translation>結束比較</translation>
    </message>
    <message>
        <source>the panel</source>
        <translation>面板</translation>
    </message>
    <message>
        <source>The panel holds %1</source>
        <translation>面板為 %1</translation>
    </message>
    <message>
        <source>%1 holds %2</source>
        <translation>%1 為 %2</translation>
    </message>
    <message>
        <source>Take the panel&apos;s value</source>
        <translation>採用面板的值</translation>
    </message>
    <message>
        <source>Take the value of %1</source>
        <translation>採用 %1 的值</translation>
    </message>
    <message>
        <source>Same as the panel</source>
        <translation>與面板相同</translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s) differ from the panel</source>
        <translation>
            <numerusform>與面板有 %n 個位元組不同</numerusform>
        </translation>
    </message>
    <message>
        <source>Same as %1</source>
        <translation>與 %1 相同</translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s) differ from %1</source>
        <translation>
            <numerusform>與 %1 有 %n 個位元組不同</numerusform>
        </translation>
    </message>
    <message>
        <source>Compared with what the panel held when it was read.</source>
        <translation>比較對象:讀取時面板內的資料。</translation>
    </message>
    <message>
        <source>Compared with %1.</source>
        <translation>比較對象:%1。</translation>
    </message>
    <message numerus="yes">
        <source>Linked actions: %n key(s) differ</source>
        <translation>
            <numerusform>連動:%n 個按鍵不同</numerusform>
        </translation>
    </message>
    <message>
        <source>Baud rate: differs</source>
        <translation>鮑率:不同</translation>
    </message>
    <message>
        <source>Baud rate: the same</source>
        <translation>鮑率:相同</translation>
    </message>
    <message numerus="yes">
        <source>Grid (bytes 0-255): %n byte(s) differ</source>
        <translation>
            <numerusform>格子 (位元組 0-255):%n 個位元組不同</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Bytes 256-511 besides the baud rate, not shown in the window: %n differ</source>
        <translation>
            <numerusform>視窗未顯示的位元組 256-511 (鮑率除外):%n 個不同</numerusform>
        </translation>
    </message>
    <message>
        <source>Right-click a blue cell or list to take its value; right-click here to take every value or to end the comparison.</source>
        <translation>在藍色的格子或清單上按右鍵可採用對方的值;在這裡按右鍵可採用全部的值或結束比較。</translation>
    </message>
    <message>
        <source>Take the panel&apos;s values</source>
        <translation>採用面板的值</translation>
    </message>
    <message>
        <source>Take the values of %1</source>
        <translation>採用 %1 的值</translation>
    </message>
    <message>
        <source>Take every value of the panel</source>
        <translation>採用面板的全部值</translation>
    </message>
    <message>
        <source>Take every value of %1</source>
        <translation>採用 %1 的全部值</translation>
    </message>
</context>
<context>
    <name>keyloom::ByteGrid</name>
    <message>
        <source>Cells not taken</source>
        <translation>格子未採用</translation>
    </message>
    <message>
        <source>The cells of bytes %1 held text that is not a byte; they show the byte they kept.</source>
        <translation>位元組 %1 的格子內容不是位元組,已改回顯示原本保留的位元組。</translation>
    </message>
</context>
<context>
    <name>keyloom::ImageDocument</name>
    <message numerus="yes">
        <source> and %n more</source>
        <translation>
            <numerusform> 及另外 %n 個</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>keyloom::KeySettingsGroup</name>
    <message>
        <source>Baud rate</source>
        <translation>鮑率</translation>
    </message>
    <message>
        <source>Linked action of %1</source>
        <translation>%1 的連動</translation>
    </message>
    <message>
        <source>no entry (byte %1)</source>
        <translation>無對應項目 (位元組 %1)</translation>
    </message>
</context>
<context>
    <name>keyloom::MainWindow</name>
    <message>
        <source>Stop the write?</source>
        <translation>停止燒錄?</translation>
    </message>
    <message>
        <source>The panel will be left partly written and will not work as set until it is written again.

Stop the write?</source>
        <translation>面板將只寫入一部分,在重新燒錄之前不會依設定運作。

要停止燒錄嗎?</translation>
    </message>
    <message>
        <source>%1 - demo with a virtual panel</source>
        <translation>%1 - 示範(虛擬面板)</translation>
    </message>
    <message>
        <source>Key settings</source>
        <translation>按鍵設定</translation>
    </message>
    <message>
        <source>Save them before opening &quot;%1&quot;?</source>
        <translation>開啟「%1」前要先儲存嗎?</translation>
    </message>
    <message>
        <source>The image has changes that were neither saved to a file nor written to the panel.</source>
        <translation>資料有尚未存檔、也尚未燒錄到面板的修改。</translation>
    </message>
    <message>
        <source>Save the changes?</source>
        <translation>要儲存修改嗎?</translation>
    </message>
    <message>
        <source>Write a blank image?</source>
        <translation>燒錄空白資料?</translation>
    </message>
    <message>
        <source>This image was never read from a panel, loaded from a file or edited: every byte is 00. Writing it clears all the panel&apos;s settings.

Write it anyway?</source>
        <translation>這份資料從未自面板讀取、從檔案載入或編輯過:每個位元組都是 00。燒錄它會清除面板的所有設定。

仍要燒錄嗎?</translation>
    </message>
    <message>
        <source>Save them before closing?</source>
        <translation>關閉前要先儲存嗎?</translation>
    </message>
    <message>
        <source>File not opened</source>
        <translation>檔案未開啟</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not opened: a transfer is running. Open it again once the transfer has ended.</source>
        <translation>「%1」未開啟:傳輸正在進行。請在傳輸結束後再開啟一次。</translation>
    </message>
    <message>
        <source>Compare with the panel</source>
        <translation>與面板比較</translation>
    </message>
    <message>
        <source>Compare with a file…</source>
        <translation>與檔案比較…</translation>
    </message>
</context>
<context>
    <name>keyloom::OverwriteDialog</name>
    <message>
        <source>Keyloom - overwrite file?</source>
        <translation>Keyloom - 覆蓋檔案?</translation>
    </message>
</context>
<context>
    <name>keyloom::PortSelector</name>
    <message>
        <source>(no such device now)</source>
        <translation>(目前沒有這個裝置)</translation>
    </message>
    <message>
        <source>Plug the adapter in again and pick the port in the list to open it anew.</source>
        <translation>請重新插上轉接器,並在清單中選擇連接埠以重新開啟。</translation>
    </message>
    <message>
        <source>Settings not readable</source>
        <translation>無法讀取設定</translation>
    </message>
    <message>
        <source>Keyloom cannot read its settings file, so the port chosen last time and the devices set for the COM numbers (Ports/COMn) are unknown: COM1 is chosen, and every COM number stands for its default device, which may be another panel than before.

%1

Check that this file can be read.</source>
        <translation>Keyloom 無法讀取設定檔,因此不知道上次選擇的連接埠,也不知道各 COM 編號設定的裝置 (Ports/COMn):現在選擇 COM1,每個 COM 編號都對應到預設的裝置,那可能是另一台面板。

%1

請確認這個檔案可以讀取。</translation>
    </message>
    <message>
        <source>Port choice not stored</source>
        <translation>連接埠選擇未儲存</translation>
    </message>
    <message>
        <source>Keyloom could not store the chosen port, so the next start will not find it chosen again.

%1

Check that this file or its folder can be written.</source>
        <translation>Keyloom 無法儲存所選的連接埠,下次啟動時不會再選到它。

%1

請確認這個檔案或它的資料夾可以寫入。</translation>
    </message>
    <message>
        <source>You have no permission to use %1. Join the dialout group (sudo adduser $USER dialout), then log out and in again.</source>
        <translation>您沒有使用 %1 的權限。請加入 dialout 群組 (sudo adduser $USER dialout),然後登出再登入。</translation>
    </message>
    <message>
        <source>You have no permission to use %1.</source>
        <translation>您沒有使用 %1 的權限。</translation>
    </message>
    <message>
        <source>%1 is busy: another program (a Keyloom window, a terminal program, keyloom-cli) holds it. Close that, or pick another port.</source>
        <translation>%1 忙碌中:另一個程式 (Keyloom 視窗、終端機程式、keyloom-cli) 正在使用它。請關閉該程式,或選擇其他連接埠。</translation>
    </message>
    <message>
        <source>%1 does not exist now: is the adapter plugged in? A COM number can be pointed at another device in the settings file (Ports/COMn).</source>
        <translation>%1 目前不存在:轉接器插上了嗎?COM 編號可以在設定檔 (Ports/COMn) 中指向其他裝置。</translation>
    </message>
    <message>
        <source>%1 is no serial line: check the port.</source>
        <translation>%1 不是序列埠:請檢查連接埠。</translation>
    </message>
    <message>
        <source>%1 could not be opened (system error %2): check the adapter and the port.</source>
        <translation>無法開啟 %1 (系統錯誤 %2):請檢查轉接器與連接埠。</translation>
    </message>
    <message>
        <source>(the demo panel, for this run only)</source>
        <translation>(示範面板,僅限這次執行)</translation>
    </message>
    <message>
        <source>Demo: a virtual panel inside Keyloom stands behind %1 for this run only (%2). It holds a sample room; what is written to it is forgotten when Keyloom closes. Nothing is stored in the settings.</source>
        <translation>示範:Keyloom 內的虛擬面板只在這次執行時接在 %1 上 (%2)。它存有一間範例會議室的設定;燒錄給它的資料在 Keyloom 關閉後就會消失。設定檔不會有任何變更。</translation>
    </message>
    <message>
        <source>%1 is open in this Keyloom already.</source>
        <translation>%1 已由這個 Keyloom 開啟。</translation>
    </message>
    <message>
        <source>No port is chosen: pick one in the list.</source>
        <translation>尚未選擇連接埠:請在清單中選擇一個。</translation>
    </message>
</context>
<context>
    <name>keyloom::RecentFiles</name>
    <message>
        <source>Recent</source>
        <translation>最近</translation>
    </message>
    <message>
        <source>The files opened or saved last (also on a right click on the open button)</source>
        <translation>最近開啟或儲存的檔案 (在開檔按鈕上按右鍵也可看到)</translation>
    </message>
    <message>
        <source>No recent files</source>
        <translation>沒有最近的檔案</translation>
    </message>
    <message>
        <source>%1 (gone)</source>
        <translation>%1 (已不存在)</translation>
    </message>
    <message>
        <source>Clear the list</source>
        <translation>清除清單</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>找不到檔案</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is gone (moved, renamed or deleted), so it was taken off the list of recent files.</source>
        <translation>「%1」已不存在 (已移動、改名或刪除),已從最近的檔案清單中移除。</translation>
    </message>
</context>
<context>
    <name>keyloom::TransferController</name>
    <message>
        <source>Write the image into the panel (%1)</source>
        <translation>將資料燒錄到面板 (%1)</translation>
    </message>
    <message>
        <source>Read the image from the panel (%1)</source>
        <translation>從面板讀取資料 (%1)</translation>
    </message>
    <message>
        <source>Close Keyloom (%1)</source>
        <translation>關閉 Keyloom (%1)</translation>
    </message>
    <message>
        <source>Not written</source>
        <translation>未燒錄</translation>
    </message>
    <message>
        <source>Nothing was written: the cells of bytes %1 hold text that is not a byte, so the panel would not get what the window shows. Correct them first.</source>
        <translation>沒有燒錄:位元組 %1 的格子內容不是位元組,面板將無法得到視窗所顯示的內容。請先更正。</translation>
    </message>
    <message>
        <source>Read from the panel</source>
        <translation>從面板讀取</translation>
    </message>
    <message>
        <source>Fingerprint of the image on screen: %1</source>
        <translation>畫面上資料的指紋:%1</translation>
    </message>
    <message>
        <source>Fingerprint of the panel on %1, as last read or written: %2</source>
        <translation>%1 上面板的指紋 (最近一次讀取或燒錄):%2</translation>
    </message>
    <message>
        <source>History not written</source>
        <translation>傳輸記錄未寫入</translation>
    </message>
    <message>
        <source>The transfer could not be added to the history of transfers, %1: the file or its folder cannot be written. Transfers go on as before; this is told only once.</source>
        <translation>這次傳輸無法加入傳輸記錄 %1:該檔案或它的資料夾無法寫入。傳輸照常進行;這個訊息只會顯示一次。</translation>
    </message>
</context>
</TS>
