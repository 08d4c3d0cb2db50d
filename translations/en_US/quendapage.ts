<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AndroidProjectManageWidget</name>
    <message><source>媒体文件</source><translation>Media files</translation></message>
    <message><source>QUENDA工程</source><translation>QUENDA projects</translation></message>
    <message><source>全选</source><translation>Select all</translation></message>
    <message><source>导入工程</source><translation>Import projects</translation></message>
    <message><source>QUENDA设备型号</source><translation>QUENDA model</translation></message>
    <message><source>工程数量</source><translation>Projects</translation></message>
    <message><source>存储</source><translation>Storage</translation></message>
    <message><source>当前电量</source><translation>Battery</translation></message>
    <message><source>文件传输（MTP模式）查看的设备存储容量为用于存储媒体和个人数据部分分区的容量，不包括设备上系统或保留分区</source><translation>The storage shown in file transfer (MTP) mode is that of the partition for media and personal data; system and reserved partitions of the device are not included</translation></message>
    <message><source>当前无工程数据</source><translation>No projects</translation></message>
    <message><source>正在加载文件...</source><translation>Loading files...</translation></message>
    <message><source>空间不足</source><translation>Not enough space</translation></message>
    <message><source>当前路径存储空间不足，请前往“设置-默认保存路径”中更改路径或清理空间后重新尝试</source><translation>Not enough space at the current path. Change the path under "Settings - Default save path" or free up space, then try again</translation></message>
    <message><source>确定</source><translation>OK</translation></message>
    <message><source>取消</source><translation>Cancel</translation></message>
    <message><source>导入QUENDA工程</source><translation>Import QUENDA projects</translation></message>
    <message><source>点击确定将停止导入，已导入的数据请在启动页工程列表查看</source><translation>Click OK to stop the import. Projects already imported are in the project list of the start page</translation></message>
</context>
<context>
    <name>NlMainWindow</name>
    <message><source>QUENDA断开连接</source><translation>QUENDA disconnected</translation></message>
    <message><source>请连接设备后重新载入数据</source><translation>Connect the device, then load the data again</translation></message>
</context>
</TS>
