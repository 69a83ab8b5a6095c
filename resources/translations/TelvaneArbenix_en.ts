<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>ArbenixWindow</name>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <comment>update time in minutes</comment>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Updating firmware on %n display(s) via LAN.</source>
        <translation>
            <numerusform>Updating firmware on %n display via LAN.</numerusform>
            <numerusform>Updating firmware on %n displays via LAN.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n display(s) are queued.</source>
        <translation>
            <numerusform>%n display is queued.</numerusform>
            <numerusform>%n displays are queued.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n display(s) are waiting for their restart and re-read.</source>
        <translation>
            <numerusform>%n display is waiting for its restart and re-read.</numerusform>
            <numerusform>%n displays are waiting for their restart and re-read.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>&lt;br&gt;The update process will take at least %n minute(s), during which time the screens will go blank and the displays will be inoperable.&lt;br&gt;</source>
        <translation>
            <numerusform>&lt;br&gt;The update process will take at least %n minute, during which time the screens will go blank and the displays will be inoperable.&lt;br&gt;</numerusform>
            <numerusform>&lt;br&gt;The update process will take at least %n minutes, during which time the screens will go blank and the displays will be inoperable.&lt;br&gt;</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DisplayListTools</name>
    <message numerus="yes">
        <source>%n display(s)</source>
        <translation>
            <numerusform>%n display</numerusform>
            <numerusform>%n displays</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) copied</source>
        <translation>
            <numerusform>%n row copied</numerusform>
            <numerusform>%n rows copied</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LanUpdateReadiness</name>
    <message numerus="yes">
        <source>%n ticked display(s) cannot be updated via LAN: %1</source>
        <comment>1=addresses with reasons</comment>
        <translation>
            <numerusform>%n ticked display cannot be updated via LAN: %1</numerusform>
            <numerusform>%n ticked displays cannot be updated via LAN: %1</numerusform>
        </translation>
    </message>
</context>
</TS>
