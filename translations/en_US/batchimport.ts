<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BatImportProjDialog</name>
    <message>
        <source>批量导入</source>
        <translation>Batch Import</translation>
    </message>
    <message>
        <source>模型文件正在导入中，请耐心等待...</source>
        <translation>Importing projects, please wait...</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not Enough Space</translation>
    </message>
    <message>
        <source>当前磁盘空间不足，请重新选择安装路径</source>
        <translation>There is not enough space on the disk. Please choose another save path.</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>Upgrade Failed</translation>
    </message>
    <message>
        <source>以下工程文件已受损，无法进行格式升级</source>
        <translation>The following project files are damaged and cannot be upgraded to the new format:</translation>
    </message>
    <message>
        <source>取消批量导入</source>
        <translation>Cancel Batch Import</translation>
    </message>
    <message>
        <source>取消后将会保存已导入工程，可在「打开」中继续导入工程</source>
        <translation>Projects already imported are kept. You can import the others later with Open.</translation>
    </message>
    <message>
        <source>继续导入</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>取消导入</source>
        <translation>Stop Import</translation>
    </message>
</context>
</TS>
