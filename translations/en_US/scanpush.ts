<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanPanel</name>
    <message>
        <source>扫描设置</source>
        <translation>Scan settings</translation>
    </message>
    <message>
        <source>扫描仪未接受当前扫描设置，请更换设置后重试。</source>
        <translation>The scanner did not accept the current scan settings. Choose other settings and try again.</translation>
    </message>
    <message>
        <source>扫描模式切换中，请耐心等待</source>
        <translation>Switching the scan mode, please wait</translation>
    </message>
</context>
</TS>
