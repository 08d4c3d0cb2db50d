<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="zh_CN">
<context>
    <name>LangTestWidget</name>
    <message>
        <source>扫描</source>
        <translation>Scannen</translation>
    </message>
</context>
</TS>
