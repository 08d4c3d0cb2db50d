<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibStepTip</name>
    <message>
        <source>下一步2</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Don&apos;t show again</translation>
    </message>
</context>
</TS>
